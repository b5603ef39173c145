#include "monitor/commonfiles/Network/QVAdmission.h"

#include <utility>

namespace Monitor
{

CQVAdmission::Verdict CQVAdmission::Judge(const std::string& address, size_t open, size_t fromAddress, size_t displaceable)
{
    if (fromAddress >= m_limits.perAddress)
    {
        if (m_refusedAddresses.insert(address).second)
            LogWarning("http.server", "connections from %s refused from now on: %zu open from it, the most for one address",
                       address.c_str(), fromAddress);
        return Verdict::Refuse;
    }
    m_refusedAddresses.erase(address);
    if (open < m_limits.connections)
    {
        m_refusingAll = m_displacing = false;
        return Verdict::Admit;
    }
    if (displaceable == 0)
    {
        if (!std::exchange(m_refusingAll, true))
            LogWarning("http.server", "connections refused from now on: %zu open, the most that the listener keeps, all served",
                       open);
        return Verdict::Refuse;
    }
    m_refusingAll = false;
    if (!std::exchange(m_displacing, true))
        LogWarning("http.server",
                   "%zu connections open, the most that the listener keeps: the oldest that have sent no whole request make "
                   "room for new ones from now on",
                   open);
    return Verdict::Displace;
}

} // namespace Monitor
