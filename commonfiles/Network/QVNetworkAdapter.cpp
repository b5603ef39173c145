/*
 * Holds the settings of one adapter and writes them back to the machine through
 * platform::ConfigureAdapter. The setters in the header only change the fields and raise
 * m_modified; Apply sends all of them at once and lowers the flag on success.
 */
#include "Network/QVNetworkAdapter.h"

#include "System/NativeText.h"
#include "platform/Process.h"

CQVNetworkAdapter::CQVNetworkAdapter(const platform::Adapter& adapter)
    : m_dhcp(adapter.dhcp), m_address(adapter.address), m_mask(adapter.mask), m_gateway(adapter.gateway),
      m_firstDns(adapter.dnsServers.size() > 0 ? adapter.dnsServers[0] : 0),
      m_secondDns(adapter.dnsServers.size() > 1 ? adapter.dnsServers[1] : 0)
{
    CQVObject::SetName(FromNative(adapter.name));
}

bool CQVNetworkAdapter::IsInSubnet(const CQVIPAddress& address) const
{
    return ((m_address.ToUInt32() ^ address.ToUInt32()) & m_mask.ToUInt32()) == 0;
}

bool CQVNetworkAdapter::Apply(uint32_t timeoutMs)
{
    return Apply([timeoutMs](const std::vector<platform::NativeString>& arguments) -> std::optional<std::string> {
        platform::Command command;
        command.arguments = arguments;
        const auto result = platform::Run(command, timeoutMs);
        return result && result->status.Succeeded() ? std::optional(result->output) : std::nullopt;
    });
}

bool CQVNetworkAdapter::Apply(const platform::CommandRunner& run)
{
    if (GetName().empty() || !m_modified)
        return true;

    // With no name server, the gateway is the best guess.
    std::vector<uint32_t> servers{m_firstDns.ToUInt32(), m_secondDns.ToUInt32()};
    if (m_firstDns.IsEmpty())
        servers = {m_gateway.ToUInt32()};
    // An address of 0 means none, so without a gateway either, the list goes out empty.
    std::erase(servers, 0);

    m_modified = !platform::ConfigureAdapter(
        {ToNative(GetName()), m_dhcp, m_address.ToUInt32(), m_mask.ToUInt32(), m_gateway.ToUInt32(), servers}, run);
    return !m_modified;
}

bool EnumerateNetworkAdapters(CQVList<CQVNetworkAdapter>& adapters)
{
    // Emptied first, so that a failure leaves no adapters of an earlier listing behind.
    adapters.DeleteAll();
    const auto found = platform::ListAdapters();
    if (!found)
        return false;
    for (const platform::Adapter& adapter : *found)
        adapters.Add(std::make_unique<CQVNetworkAdapter>(adapter));
    return true;
}

bool IsAddressInLocalSubnet(const CQVList<CQVNetworkAdapter>& adapters, const CQVIPAddress& address)
{
    return adapters.FindIf([&](const CQVNetworkAdapter& adapter) { return adapter.IsInSubnet(address); }) != nullptr;
}
