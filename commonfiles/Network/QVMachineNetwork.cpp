/*
 * Lists and changes the machine's network adapters, but lets through only those whose names stand
 * in m_allowed, a set filled at construction. Listing drops the others, and both ways of changing
 * an adapter refuse them before a command is run. The platform layer gets RunCommand as its
 * runner, which passes each command to the runner given at construction or else to RunThroughPath.
 * EndCommands wakes m_stopped, the interrupt of the commands that go through RunThroughPath, and
 * AllowCommands clears it again.
 */
#include "Network/QVMachineNetwork.h"

#include "System/Config/Setup.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/Text.h"
#include "platform/Process.h"

namespace
{

// The answer is a snapshot: an adapter plugged in or named in the setup later is not allowed until
// a new object is made.
std::set<std::string> ListAllowedInterfaces()
{
    std::set<std::string> allowed = CQVMachineNetwork::ReadConfiguredInterfaces();
    for (const platform::AdapterTraffic& adapter : platform::ListHardwareAdapters())
        allowed.insert(FromNative(adapter.name));
    return allowed;
}

std::optional<std::string> RunThroughPath(const std::vector<platform::NativeString>& arguments, uint32_t timeoutMs, int interrupt)
{
    platform::Command command;
    command.arguments = arguments;
    const auto result = platform::Run(command, timeoutMs, interrupt);
    // A command that could not be run, failed or was cut short gives no output at all, so that
    // nobody takes half an answer for a whole one.
    return result && result->status.Succeeded() && !result->cutShort ? std::optional(result->output) : std::nullopt;
}

} // namespace

CQVMachineNetwork::CQVMachineNetwork() : CQVMachineNetwork(ListAllowedInterfaces()) {}

CQVMachineNetwork::CQVMachineNetwork(std::set<std::string> allowed, platform::CommandRunner run)
    : m_allowed(std::move(allowed)), m_run(std::move(run))
{
}

std::set<std::string> CQVMachineNetwork::ReadConfiguredInterfaces()
{
    const std::vector<std::string> names = SplitString(GetSetupValue("Wizard", "Interfaces"), " \t");
    std::set<std::string> configured;
    for (const std::string& name : names)
    {
        // Drops the empty pieces that a split can leave, as between two blanks in a row.
        if (!name.empty())
            configured.insert(name);
    }
    return configured;
}

bool CQVMachineNetwork::IsAllowed(std::string_view adapter) const
{
    return !adapter.empty() && m_allowed.contains(std::string(adapter));
}

bool CQVMachineNetwork::ListAdapters(CQVList<CQVNetworkAdapter>& adapters)
{
    const bool listed = EnumerateNetworkAdapters(adapters);
    // After a failed enumeration the list is already empty, so there is nothing to filter.
    adapters.DeleteIf([this](const CQVNetworkAdapter& adapter) { return !IsAllowed(adapter.GetName()); });
    return listed;
}

std::optional<std::string> CQVMachineNetwork::RunCommand(const std::vector<platform::NativeString>& arguments,
                                                         uint32_t timeoutMs) const
{
    // A runner given at construction gets neither the time-out nor the interrupt, so EndCommands
    // does not reach its commands.
    return m_run ? m_run(arguments) : RunThroughPath(arguments, timeoutMs, m_stopped.GetDescriptor());
}

bool CQVMachineNetwork::ApplyAdapter(CQVNetworkAdapter& adapter, uint32_t timeoutMs)
{
    if (!IsAllowed(adapter.GetName()))
    {
        QV_WARNING("network", "adapter %s may not be changed", adapter.GetName().c_str());
        return false;
    }
    return adapter.Apply([&](const std::vector<platform::NativeString>& arguments) { return RunCommand(arguments, timeoutMs); });
}

bool CQVMachineNetwork::ChangeSecondAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& mask,
                                            bool add)
{
    if (!IsAllowed(adapter))
    {
        // A string_view need not end in a null character, so its length goes with it.
        QV_WARNING("network", "adapter %.*s may not be changed", static_cast<int>(adapter.size()), adapter.data());
        return false;
    }
    return platform::ChangeSecondAddress(
        ToNative(adapter), address.ToUInt32(), mask.ToUInt32(), add,
        [this](const std::vector<platform::NativeString>& arguments) { return RunCommand(arguments, kCommandTimeoutMs); });
}

bool CQVMachineNetwork::AddTemporaryAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& mask)
{
    return ChangeSecondAddress(adapter, address, mask, true);
}

bool CQVMachineNetwork::RemoveTemporaryAddress(std::string_view adapter, const CQVIPAddress& address, const CQVIPAddress& mask)
{
    return ChangeSecondAddress(adapter, address, mask, false);
}

void CQVMachineNetwork::EndCommands()
{
    m_stopped.Wake();
}

// An earlier end, such as that of the wizard's last plan, no longer counts.
void CQVMachineNetwork::AllowCommands()
{
    m_stopped.Clear();
}

platform::PingResult CQVMachineNetwork::Ping(const CQVIPAddress& address, uint32_t timeoutMs)
{
    return address.Ping(timeoutMs);
}
