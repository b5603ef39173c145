// One network adapter of the machine, as it was when it was listed, with the changes that the operator wants to apply to it.
// It has no lock. No thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include "Network/QVIPAddress.h"
#include "System/Containers/QVList.h"
#include "System/QVObject.h"

class CQVNetworkAdapter : public CQVObject
{
public:
    CQVNetworkAdapter() = default;
    explicit CQVNetworkAdapter(const platform::Adapter& adapter);

    std::string_view GetClassName() const override { return "CQVNetworkAdapter"; }

    void SetDHCP(bool dhcp) { Change(m_dhcp, dhcp); }
    void SetAddress(const CQVIPAddress& address) { Change(m_address, address); }
    void SetMask(const CQVIPAddress& mask) { Change(m_mask, mask); }
    void SetGateway(const CQVIPAddress& gateway) { Change(m_gateway, gateway); }

    bool IsDHCP() const { return m_dhcp; }
    CQVIPAddress GetAddress() const { return m_address; }
    CQVIPAddress GetMask() const { return m_mask; }
    CQVIPAddress GetGateway() const { return m_gateway; }
    CQVIPAddress GetFirstDNS() const { return m_firstDns; }
    CQVIPAddress GetSecondDNS() const { return m_secondDns; }

    bool IsModified() const { return m_modified; }
    bool IsInSubnet(const CQVIPAddress& address) const;

    // Reconfigures the real adapter when something was changed, which needs the right to do so. The time-out is for each command.
    // After a failure the changes are still pending.
    [[nodiscard]] bool Apply(uint32_t timeoutMs);
    [[nodiscard]] bool Apply(const platform::CommandRunner& run);

private:
    template <class Value>
    void Change(Value& field, const Value& value)
    {
        m_modified = m_modified || field != value;
        field = value;
    }

    bool m_dhcp = false;
    CQVIPAddress m_address;
    CQVIPAddress m_mask;
    CQVIPAddress m_gateway;
    CQVIPAddress m_firstDns;
    CQVIPAddress m_secondDns;
    bool m_modified = false;
};

// Replaces the content of the list by the adapters that are up and have an IPv4 address, less the loopback.
bool EnumerateNetworkAdapters(CQVList<CQVNetworkAdapter>& adapters);
bool IsAddressInLocalSubnet(const CQVList<CQVNetworkAdapter>& adapters, const CQVIPAddress& address);
