/*
 * Turns the manager's requests into HTTP GET texts built by the device, and sends them one at a
 * time. Any thread puts texts in the queue; DriveCamera, on the manager's thread, takes one out,
 * sends it and leaves the next waiting until AwaitReply has dealt with the answer. Reading a
 * position bypasses the queue: it runs on the caller's thread, over a separate connection, and
 * blocks until the camera answers or the time runs out.
 */
#include "Periphs/PTZ/QVPTZHTTP.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kPositionTimeoutMs = 5000;

// On a connection of its own, since the caller's thread is not the manager's. Empty when the camera does not answer.
std::string Fetch(const CQVPeriphBasic& device, std::string_view request)
{
    DeviceHttpClient client;
    client.Configure(device);
    // One limit for the whole exchange, including any repeat after an authentication challenge.
    const CQVTimeout limit(kPositionTimeoutMs);
    CQVBuffer reply;
    do
    {
        client.Disconnect();
        reply.Clear();
        if (!client.ConnectToDevice() || !client.SendGet(request))
            return {};
        // Running out of time on an open connection gives nothing. If the connection has ended
        // instead, what arrived before is kept as the reply.
        if (!client.WaitResponse(reply, limit.GetRemaining()) && !client.HasError())
            return {};
    } while (client.AcceptChallenge(reply));
    return reply.ToString();
}

} // namespace

CQVPTZHTTP::CQVPTZHTTP(bool closesAfterReply) : m_closesAfterReply(closesAfterReply)
{
    // The thread wakes both for a new request and for the camera's answer.
    WakeOn(m_queue.GetWakeSource());
    WakeOn(m_client.GetWakeSource());
}

void CQVPTZHTTP::Queue(std::string request, PTZReply reply)
{
    // An empty text means that the device has no such request. It must not be queued, because an
    // empty text in m_unanswered stands for no request under way.
    if (!request.empty())
        m_queue.Push({std::move(request), std::move(reply)});
}

CQVPTZPosition* CQVPTZHTTP::AddPosition(std::unique_ptr<CQVPTZPosition> preset)
{
    const auto lock = Lock();
    CQVPTZPosition* added = CQVPTZBasic::AddPosition(std::move(preset));
    if (!added)
        return nullptr;
    Queue(GetPeriph()->BuildPtzRemovePresetRequest(*added));
    const std::string request = GetPeriph()->BuildPtzSetPresetRequest(*added);
    // The position now counts as stored, as the camera is asked to keep it; its answer is not
    // waited for.
    if (!request.empty())
        added->SetValid(true);
    Queue(request);
    return added;
}

void CQVPTZHTTP::OnRename(CQVPTZPosition& preset, std::string_view name)
{
    // Built while the preset still has its old name; the request that stores it again is built
    // after the base class has given it the new one.
    Queue(GetPeriph()->BuildPtzRemovePresetRequest(preset));
    CQVPTZBasic::OnRename(preset, name);
    Queue(GetPeriph()->BuildPtzSetPresetRequest(preset));
}

void CQVPTZHTTP::RemovePosition(CQVPTZPosition* preset)
{
    const auto lock = Lock();
    if (!GetPositionList().Contains(preset))
        return;
    // Built first, as the preset may not outlive its removal from the list.
    Queue(GetPeriph()->BuildPtzRemovePresetRequest(*preset));
    CQVPTZBasic::RemovePosition(preset);
}

// A move that was asked of a stopped manager must not surprise anybody at its next start.
void CQVPTZHTTP::OnMove(const TPTZMove& move, const CQVVideoBasic* video)
{
    if (IsStarted())
        Queue(GetPeriph()->BuildPtzMoveRequest(move, video));
}

void CQVPTZHTTP::OnGoto(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video, PTZReply reply)
{
    if (IsStarted())
        Queue(GetPeriph()->BuildPtzGotoRequest(preset, speed, video), std::move(reply));
}

bool CQVPTZHTTP::OnReadPosition(CQVPTZPosition& preset, const CQVVideoBasic* video)
{
    const std::string request = GetPeriph()->BuildPtzPositionRequest(video);
    if (request.empty())
        return false;
    // Marked not valid beforehand, so that the result depends on this reply and not on an older
    // position.
    preset.SetValid(false);
    if (const std::string reply = Fetch(*GetPeriph(), request); !reply.empty())
        GetPeriph()->ReadPtzPositionReply(reply, preset);
    return preset.IsValid();
}

bool CQVPTZHTTP::Connect()
{
    // Just prepares the client; Send opens the connection when there is something to say.
    m_client.Configure(*GetPeriph());
    return true;
}

bool CQVPTZHTTP::Disconnect()
{
    m_client.Disconnect();
    // Without this, DriveCamera would go on waiting for an answer on a closed connection.
    m_unanswered = {};
    return true;
}

bool CQVPTZHTTP::DriveCamera()
{
    m_client.TransferFlowStat(GetFlowStat());
    if (!m_unanswered.text.empty())
        return AwaitReply();
    std::optional<TRequest> request = m_queue.Pop();
    if (request)
        Send({PrepareRequest(std::move(request->text)), std::move(request->reply)});
    return request.has_value();
}

void CQVPTZHTTP::Send(TRequest request)
{
    // Asked before connecting, after which it would be true either way.
    m_reusedConnection = m_client.IsConnected();
    if (!m_client.ConnectToDevice())
    {
        QV_WARNING("ptz", "%s cannot be reached: a PTZ request is dropped", GetPeriph()->GetLabel().c_str());
        request.reply.Settle(false, "cannot be reached");
        return;
    }
    m_client.SendGet(request.text);
    m_unanswered = std::move(request);
    m_reply.Clear();
    m_replyTime.Start(kReplyTimeoutMs);
}

bool CQVPTZHTTP::AwaitReply()
{
    const bool ended = m_client.HasError(); // asked first, or the last bytes could slip in between
    const bool answered = m_client.ReadResponse(m_reply);
    if (!answered && !ended && !m_replyTime.IsExpired())
        return false;

    const bool challenged = m_client.AcceptChallenge(m_reply);
    // The camera closed a kept connection between two requests, so this one got no answer at all
    // and is sent again. That happens once at most: the resend uses a new connection, which does
    // not count as reused.
    const bool closedWhileIdle = ended && m_reusedConnection && m_reply.IsEmpty();
    if (m_closesAfterReply || challenged || !answered || ended)
        m_client.Disconnect();
    // Emptied before Send, which fills it again when the request is repeated.
    TRequest request = std::exchange(m_unanswered, {});
    if (challenged || closedWhileIdle)
    {
        Send(std::move(request));
    }
    else if (answered && !IsSuccessReply(m_reply))
    {
        const int status = CQVHTTPClient::GetStatusCode(m_reply);
        QV_WARNING("ptz", "%s refuses a PTZ request: %d", GetPeriph()->GetLabel().c_str(), status);
        OnRequestRefused();
        request.reply.Settle(false, "HTTP " + std::to_string(status));
    }
    else if (answered)
    {
        request.reply.Settle(true);
    }
    return true;
}

bool CQVPTZHTTP2::OnReadPosition(CQVPTZPosition& preset, const CQVVideoBasic* video)
{
    // Read into a local because the base class marks its argument not valid before it asks.
    CQVPTZPosition read;
    if (!CQVPTZHTTP::OnReadPosition(read, video))
        return false;
    preset.CopyCoordinates(read);
    return true;
}
