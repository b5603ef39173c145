#include "Network/QVAdmission.h"

#include "System/Config/Setup.h"
#include "System/Log.h"

#include <charconv>

namespace
{

size_t ReadLimit(std::string_view key, size_t fallback)
{
    const std::string text = GetSetupValue("Network", key);
    size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

} // namespace

TAdmissionLimits TAdmissionLimits::FromSetup()
{
    return {.connections = ReadLimit("MaxConnections", kDefaultConnections),
            .perAddress = ReadLimit("MaxConnectionsPerAddress", kDefaultPerAddress)};
}

CQVAdmission::CQVAdmission(std::string_view logCategory, TAdmissionLimits limits) : m_logCategory(logCategory), m_limits(limits)
{
}

CQVAdmission::Verdict CQVAdmission::Judge(const std::string& address, size_t open, size_t fromAddress, size_t displaceable)
{
    if (fromAddress >= m_limits.perAddress)
    {
        if (m_refusedAddresses.insert(address).second)
            QV_WARNING(m_logCategory.c_str(),
                       "connections from %s refused from now on: %zu open from it, the most for one address", address.c_str(),
                       fromAddress);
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
            QV_WARNING(m_logCategory.c_str(),
                       "connections refused from now on: %zu open, the most that the listener keeps, all logged in", open);
        return Verdict::Refuse;
    }
    m_refusingAll = false;
    if (!std::exchange(m_displacing, true))
        QV_WARNING(m_logCategory.c_str(),
                   "%zu connections open, the most that the listener keeps: the oldest that have not logged in make room for "
                   "new ones from now on",
                   open);
    return Verdict::Displace;
}
