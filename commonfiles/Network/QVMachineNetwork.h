// The machine itself behind IMachineNetwork. It changes adapters with NetworkManager's `nmcli` where NetworkManager manages them,
// and with `ip` otherwise, each run with an argument vector and never through a shell.
//
// The adapters it offers and changes are those with a hardware device behind them, and those named in Setup.ini,
// [Wizard] Interfaces; never a bridge, a veth, a tunnel or a container's interface that is not named there. No lock: one thread
// uses it at a time, though any thread may end its commands (EndCommands).
#pragma once

#include "Network/MachineNetwork.h"
#include "platform/Adapters.h"
#include "platform/Poll.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

class CQVMachineNetwork : public IMachineNetwork
{
public:
    // The allowed interfaces are read from Setup.ini and /sys/class/net now.
    CQVMachineNetwork();
    // For a test: these interfaces and no others, with commands run by `run` (by default through PATH).
    explicit CQVMachineNetwork(std::set<std::string> allowed, platform::CommandRunner run = {});

    [[nodiscard]] bool ListAdapters(CQVList<CQVNetworkAdapter>& adapters) override;
    [[nodiscard]] bool ApplyAdapter(CQVNetworkAdapter& adapter, uint32_t timeoutMs = kCommandTimeoutMs) override;
    [[nodiscard]] bool AddTemporaryAddress(std::string_view adapter, const CQVIPAddress& address,
                                           const CQVIPAddress& mask) override;
    [[nodiscard]] bool RemoveTemporaryAddress(std::string_view adapter, const CQVIPAddress& address,
                                              const CQVIPAddress& mask) override;
    platform::PingResult Ping(const CQVIPAddress& address, uint32_t timeoutMs) override;
    void EndCommands() override;
    void AllowCommands() override;

    bool IsAllowed(std::string_view adapter) const;

    // The names of [Wizard] Interfaces, which blanks separate.
    static std::set<std::string> ReadConfiguredInterfaces();

private:
    [[nodiscard]] bool ChangeSecondAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& mask,
                                           bool add);
    std::optional<std::string> RunCommand(const std::vector<platform::NativeString>& arguments, uint32_t timeoutMs) const;

    std::set<std::string> m_allowed;
    platform::CommandRunner m_run;
    platform::Waker m_stopped;
};
