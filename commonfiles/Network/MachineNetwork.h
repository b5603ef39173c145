// What the installation wizard may do to the machine's network: list the adapters that it may change, give one its settings for
// good, lend one a second address for a while, and send an echo. The wizard touches the system through this alone, so that a test
// can stand in for the machine. One thread uses an instance at a time.
#pragma once

#include "Network/QVNetworkAdapter.h"

#include <string_view>

class IMachineNetwork
{
public:
    static constexpr uint32_t kCommandTimeoutMs = 5000;

    virtual ~IMachineNetwork() = default;

    // Replaces the content of the list by the adapters that are up, have an IPv4 address, and may be changed.
    [[nodiscard]] virtual bool ListAdapters(CQVList<CQVNetworkAdapter>& adapters) = 0;

    // Makes the adapter's pending settings its own, for as long as the machine's tools keep them (docs/operating.md). True when
    // nothing was pending. Refused for an adapter that may not be changed.
    [[nodiscard]] virtual bool ApplyAdapter(CQVNetworkAdapter& adapter, uint32_t timeoutMs = kCommandTimeoutMs) = 0;

    // A second address beside the adapter's own, with no gateway, which does not outlive the machine's next restart.
    [[nodiscard]] virtual bool AddTemporaryAddress(std::string_view adapter, const CQVIPAddress& address,
                                                   const CQVIPAddress& mask) = 0;
    [[nodiscard]] virtual bool RemoveTemporaryAddress(std::string_view adapter, const CQVIPAddress& address,
                                                      const CQVIPAddress& mask) = 0;

    virtual platform::PingResult Ping(const CQVIPAddress& address, uint32_t timeoutMs) = 0;

    // From any thread: the command that runs, and every later one, ends at once and fails, until AllowCommands.
    virtual void EndCommands() {}
    virtual void AllowCommands() {} // before a new run
};
