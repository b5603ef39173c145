#include "monitor/commonfiles/Network/QVAdmission.h"

#include <utility>

namespace Monitor
{

bool CQVAdmission::Admits(const std::string& address, size_t open, size_t fromAddress)
{
    if (open >= m_limits.connections)
    {
        if (!std::exchange(m_refusingAll, true))
            LogWarning("http.server", "connections refused from now on: %zu open, the most that the listener keeps", open);
        return false;
    }
    if (fromAddress >= m_limits.perAddress)
    {
        if (m_refusedAddresses.insert(address).second)
            LogWarning("http.server", "connections from %s refused from now on: %zu open from it, the most for one address",
                       address.c_str(), fromAddress);
        return false;
    }
    m_refusingAll = false;
    m_refusedAddresses.erase(address);
    return true;
}

} // namespace Monitor
