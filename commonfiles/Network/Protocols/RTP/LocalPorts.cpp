#include "Network/Protocols/RTP/LocalPorts.h"

#include "Network/QVPortManager.h"

namespace
{

constexpr int kMaxAttempts = 1000;

} // namespace

bool LocalPorts::Acquire(int count, const Binder& bind)
{
    CQVPortManager& manager = GetPortManager();
    uint16_t start = manager.GetBasePort();
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt)
    {
        Release();
        m_first = count == 1 ? manager.ReserveFrom(start) : manager.ReservePairFrom(start);
        if (m_first == 0)
            return false;
        m_count = count;
        if (m_first % count == 0 && bind(m_first))
            return true;
        start = (m_first / count + 1) * count;
    }
    Release();
    return false;
}

void LocalPorts::Release()
{
    while (m_count > 0)
        GetPortManager().Release(m_first + --m_count);
}
