#include "Periphs/ModuleIO/QVModuleIOHTTP.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

// The fixed points of the kind, numbered from 1, then the configurable ports that now serve as that kind, numbered after them.
template <class Point>
auto CQVModuleIOHTTP::ListPorts(const std::vector<Point*>& fixed, bool inputs) const -> std::vector<TPort>
{
    std::vector<TPort> ports;
    for (Point* point : fixed)
        ports.push_back({point, static_cast<int>(ports.size()) + 1});
    int number = static_cast<int>(ports.size());
    for (CQVIOLogicConfigurable* port : GetConfigurablePoints())
    {
        ++number;
        if (port->IsInput() == inputs)
            ports.push_back({port, number});
    }
    return ports;
}

auto CQVModuleIOHTTP::ListInputs() const -> std::vector<TPort>
{
    return ListPorts(GetInputs(), true);
}

auto CQVModuleIOHTTP::ListOutputs() const -> std::vector<TPort>
{
    return ListPorts(GetOutputs(), false);
}

bool CQVModuleIOHTTP::Connect()
{
    m_client.Configure(*GetPeriph());
    m_setUp = false;
    m_pollPause = {};
    m_confirmed.clear();
    return true;
}

bool CQVModuleIOHTTP::Disconnect()
{
    m_client.Disconnect();
    return true;
}

// While the camera does not answer, the watchdog runs, and at its end everything begins anew.
bool CQVModuleIOHTTP::Process()
{
    if (!m_setUp)
    {
        if (const std::optional<TDeviceRequest> setup = GetSetupRequest())
            Exchange(setup->path + setup->body);
        m_setUp = true;
    }
    if (m_pollPause.IsExpired())
    {
        m_pollPause.Start(kPollPeriodMs);
        if (PollInputs())
        {
            SetConnected(true);
            RestartTimeout();
        }
    }
    DriveOutputs();
    m_client.TransferFlowStat(GetFlowStat());
    return false;
}

std::optional<std::string> CQVModuleIOHTTP::Exchange(const std::string& path)
{
    for (int attempt = 0; attempt < 3 && !IsStopRequested(); ++attempt)
    {
        m_reply.Clear();
        const bool answered =
            m_client.ConnectToDevice() && m_client.SendGet(path) && m_client.WaitResponse(m_reply, kReplyTimeoutMs);
        m_client.Disconnect();
        if (!answered)
            break;
        if (m_client.AcceptChallenge(m_reply))
            continue;
        if (IsSuccessReply(m_reply))
            return CQVHTTPClient::GetBody(m_reply);
        break;
    }
    if (!IsStopRequested())
        QV_WARNING("io", "%s does not answer %s", GetPeriph()->GetLabel().c_str(), path.c_str());
    return std::nullopt;
}

// A reply gives the inputs that it has a line for, whichever poll brought it. When every poll was answered, an input that no
// reply gave is no longer known; while a poll goes unanswered, the device may be lost, and the watchdog decides.
bool CQVModuleIOHTTP::PollInputs()
{
    const std::vector<TPort> inputs = ListInputs();
    std::vector<std::optional<bool>> states(inputs.size());
    bool answered = true;
    for (const std::string& path : BuildInputPolls(inputs))
    {
        const std::optional<std::string> reply = Exchange(path);
        if (!reply)
        {
            answered = false;
            continue;
        }
        for (size_t index = 0; index < inputs.size(); ++index)
        {
            if (const std::optional<bool> state = FindInputState(*reply, inputs[index].number))
                states[index] = state;
        }
    }
    for (size_t index = 0; index < inputs.size(); ++index)
    {
        if (states[index])
            inputs[index].point->SetRawValue(*states[index] ? 1 : 0);
        else if (answered)
            inputs[index].point->SetRawUndefined(true);
    }
    return answered;
}

// A point that nothing drives leaves its output alone. What is confirmed is what was sent, whatever the point became meanwhile.
void CQVModuleIOHTTP::DriveOutputs()
{
    const std::vector<TPort> outputs = ListOutputs();
    m_confirmed.resize(outputs.size());
    std::vector<size_t> changed;
    std::vector<bool> wanted;
    for (size_t index = 0; index < outputs.size(); ++index)
    {
        const CQVIOLogic& point = *outputs[index].point;
        wanted.push_back(!point.IsRawUndefined() && point.GetRawValue() != 0);
        if (!point.IsRawUndefined() && m_confirmed[index] != wanted.back())
            changed.push_back(index);
    }
    if (changed.empty())
        return;
    bool taken = true;
    for (const std::string& path : BuildOutputRequests(outputs, wanted, changed))
        taken = Exchange(path).has_value() && taken;
    for (const size_t index : changed)
        m_confirmed[index] = taken ? std::optional<bool>(wanted[index]) : std::nullopt;
}
