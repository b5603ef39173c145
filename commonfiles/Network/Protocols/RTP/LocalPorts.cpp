#include "Network/Protocols/RTP/LocalPorts.h"

#include "Network/QVPortManager.h"

namespace
{

constexpr int kMaxAttempts = 1000;
constexpr int kPortsInTurn = 1024;

} // namespace

bool LocalPorts::AcquireOne(const Binder& bind)
{
    return Acquire(GetPortManager().GetBasePort(), 1, bind);
}

bool LocalPorts::AcquirePair(const Binder& bind)
{
    return Acquire(GetPortManager().GetBasePort(), 2, bind);
}

bool LocalPorts::AcquirePairInTurn(const Binder& bind)
{
    struct Turn
    {
        uint16_t basePort;
        uint16_t offset;
    };
    static std::atomic<Turn> next{Turn{0, 0}};

    const uint16_t basePort = GetPortManager().GetBasePort();
    const Turn turn = next;
    if (!Acquire(basePort + (turn.basePort == basePort ? turn.offset : 0), 2, bind))
        return false;
    next = Turn{basePort, static_cast<uint16_t>(static_cast<uint16_t>(m_first + 2 - basePort) % kPortsInTurn)};
    return true;
}

bool LocalPorts::Acquire(uint16_t start, int count, const Binder& bind)
{
    CQVPortManager& manager = GetPortManager();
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
