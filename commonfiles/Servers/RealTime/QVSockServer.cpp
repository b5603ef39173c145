/*
 * Serves one client connection, step by step on its own thread: a step takes in at most one
 * bubble, then lets the bound fluxes send. The first control bubble fixes the connection as a
 * command or a data one. Commands go through a table to their handlers, after a session lookup
 * where the table asks for one, and the handler's status goes back with the reply. A data
 * connection gets no replies; it binds fluxes and passes uploaded bubbles to them by channel. A
 * failed send sets a flag that ends the connection when the step finishes.
 */
#include "Servers/RealTime/QVSockServer.h"

#include "Servers/RealTime/Commands/CommandCall.h"
#include "Servers/RealTime/Fluxes/QVDataFlux.h"

using namespace realtime;

// Until Admit lifts the limit, a peer can send no bubble larger than kMaxPreLoginMessage.
CQVSockServer::CQVSockServer(CQVRealTimeServer& server, const platform::Endpoint& peer)
    : m_server(server), m_collectors(server.GetCollectors())
{
    InitAccepted(peer);
    SetMaxBubbleSize(CQVAdmission::kMaxPreLoginMessage);
}

// The thread stops before the socket closes, so no step is still using the socket when it goes.
void CQVSockServer::Close()
{
    m_thread.Stop();
    CQVBubbleSocket::Close();
}

// delete has closed it.
CQVRealTimeServer::CQVSockServer::~CQVSockServer()
{
    QV_INFO(kLogCategory, "disconnection from %s", m_peerAddress.c_str());
    // The step thread has stopped by now, so m_fluxes needs no lock. Others may still hold these
    // shared pointers, so releasing them would not be enough: Close tells the other holders that
    // the flux is over.
    for (const FluxPtr& flux : m_fluxes)
        flux->Close();
}

// The wake sources are named before the thread starts, since from then on they are the thread's
// own. Without a thread nothing would serve the peer, so a failed start interrupts the socket.
void CQVSockServer::OnAttached()
{
    m_peerAddress = GetInfos().address;
    QV_INFO(kLogCategory, "connection from %s", m_peerAddress.c_str());
    NameWakeSources();
    if (!m_thread.Start())
        Interrupt();
}

// Returns whether anything was done. Progress is reported apart from ReceiveBubble's result, so a
// step that yields no bubble can still count as work.
bool CQVSockServer::ThreadStep()
{
    int32_t channel = 0;
    bool progress = false;
    if (CQVBubbleControl bubble; ReceiveBubble(channel, bubble, &progress))
    {
        if (bubble.GetType() == BubbleType::Control)
            HandleControl(bubble, channel);
        else
            PublishUpload(bubble, channel);
    }
    // Runs whether or not a bubble came in, since a flux's source can be what woke the thread.
    const bool sent = SendFluxSteps();
    if (m_sendFailed)
        End("send error");
    return progress || sent;
}

// The time counts from the construction of the connection: 24 * 60 * 60 * 1000 = 86,400,000 ms,
// however busy the client is.
void CQVSockServer::EnforceLifetime()
{
    if (m_lifetime.IsExpired())
        End("timeout");
}

void CQVSockServer::End(const char* reason)
{
    QV_INFO(kLogCategory, "%s -> close", reason);
    // Only a request: ThreadStep calls this on the connection's own thread, which cannot wait for
    // its own end as Close does. Interrupt then wakes whatever waits on the socket.
    m_thread.RequestStop();
    Interrupt();
}

void CQVSockServer::HandleControl(const CQVBubbleControl& bubble, int32_t channel)
{
    const std::optional<TBubbleControl> request = bubble.GetCommand();
    // A bubble without a readable command still gets a call, tagged with the first four bytes of
    // its payload, so that on a command connection the Unsupported reply carries that tag back.
    CommandCall call(request.value_or(TBubbleControl{.tag = ByteReader(bubble.GetPayload()).U32()}), bubble.GetCommandData());
    // A request without a GUID leaves the last one in place.
    if (call.control.guid)
        m_sessionGUID = *call.control.guid;

    // Taken before the state changes, because Link below needs to know whether this bubble was the
    // first. The state never returns to New here.
    const bool isFirst = m_state == State::New;
    if (isFirst)
        m_state = call.control.command == BubbleCommand::OpenDataConnection ? State::Data : State::Command;
    if (m_state == State::Data)
    {
        AttachDataChannel(call, channel);
        return;
    }

    QV_INFO(kLogCategory, "receive command %d : %s", static_cast<int>(call.control.command), call.GetName().c_str());
    if (call.control.command == BubbleCommand::Link)
    {
        // It has no reply, which ends any connection but a new one.
        QV_LOG_COMMAND(call, "");
        // The flag serves as the way out: ThreadStep sees it after this call and ends the
        // connection. A Link that comes first leaves a command connection open, and a second Link
        // ends that one.
        m_sendFailed = !isFirst;
        return;
    }
    SendReply(call, request ? Dispatch(call) : Status::Unsupported, channel);
}

const CQVSockServer::Command* CQVSockServer::FindCommand(BubbleCommand code)
{
    using enum BubbleCommand;
    constexpr bool kNoSession = false;
    // A row without a third value needs a session, so a new command is closed to clients without
    // one unless it says otherwise. Where two codes share a handler, call.control.command still
    // tells them apart.
    static constexpr Command kCommands[] = {{Ping, &CQVSockServer::OnPing, kNoSession},
                                            {Version, &CQVSockServer::OnVersion, kNoSession},
                                            {Login, &CQVSockServer::OnLogin, kNoSession},
                                            {Logout, &CQVSockServer::OnLogout, kNoSession},
                                            {SynchroDate, &CQVSockServer::OnSynchroDate, kNoSession},
                                            {Rights, &CQVSockServer::OnRights},
                                            {ReferenceImage, &CQVSockServer::OnReferenceImage},
                                            {StartLiveStream, &CQVSockServer::OnStartLiveStream},
                                            {StartRecordedStream, &CQVSockServer::OnStartRecordedStream},
                                            {StartRecordedStreamSync, &CQVSockServer::OnStartRecordedStreamSync},
                                            {StartFileStream, &CQVSockServer::OnStartFileStream},
                                            {StartSendStream, &CQVSockServer::OnStartSendStream},
                                            {StopStream, &CQVSockServer::OnStopStream},
                                            {GetStreamState, &CQVSockServer::OnGetStreamState},
                                            {GetDate, &CQVSockServer::OnGetDate},
                                            {GetNext, &CQVSockServer::OnGetNeighbour},
                                            {GetPrev, &CQVSockServer::OnGetNeighbour},
                                            {GetReference, &CQVSockServer::OnGetReference},
                                            {GetDateWithString, &CQVSockServer::OnSearchText},
                                            {GetReferenceWithMask, &CQVSockServer::OnSearchText},
                                            {GetGraphEvents, &CQVSockServer::OnGetGraphEvents},
                                            {GetNextEvent, &CQVSockServer::OnGetEvent},
                                            {GetPrevEvent, &CQVSockServer::OnGetEvent},
                                            {PTZ, &CQVSockServer::OnPTZ},
                                            {CallPreset, &CQVSockServer::OnCallPreset},
                                            {CallGuardTour, &CQVSockServer::OnCallGuardTour},
                                            {WriteIO, &CQVSockServer::OnWriteIO},
                                            {ReadIO, &CQVSockServer::OnReadIO},
                                            {ExportStreams, &CQVSockServer::OnStartExport},
                                            {ExportRequest, &CQVSockServer::OnStartExport},
                                            {GetExportsList, &CQVSockServer::OnGetExportsList},
                                            {RemoveExport, &CQVSockServer::OnRemoveExport},
                                            {GetExportsFiles, &CQVSockServer::OnGetExportsFiles},
                                            {GetExportDiskList, &CQVSockServer::OnGetExportDiskList},
                                            {ExportImage, &CQVSockServer::OnExportImage},
                                            {ExportImageV2, &CQVSockServer::OnExportImage}};
    const Command* found = std::ranges::find(kCommands, code, &Command::code);
    return found != std::end(kCommands) ? found : nullptr;
}

// The handler runs only after the checks: an unknown code gives Unsupported, and a missing GUID or
// one that AcquireSession refuses gives NoSession.
Status CQVSockServer::Dispatch(CommandCall& call)
{
    const Command* command = FindCommand(call.control.command);
    if (!command)
        return Status::Unsupported;
    if (command->needsSession)
    {
        // The call holds the session, which keeps it alive while the handler works even if the
        // server drops it meanwhile.
        call.session = call.control.guid ? m_server.AcquireSession(*call.control.guid) : nullptr;
        if (!call.session)
            return Status::NoSession;
        Admit();
    }
    return (this->*command->handler)(call);
}

// A connection that a session stands behind may send bubbles of any size and take its time.
void CQVSockServer::Admit()
{
    SetLoggedIn(true);
    SetMaxBubbleSize(0);
}

// The payload is the status in four bytes, then what the handler wrote: 10 bytes of reply make 14
// in all. The request's control goes back with it, and a refusal is answered in the same form.
void CQVSockServer::SendReply(const CommandCall& call, Status status, int32_t channel)
{
    CQVBuffer data;
    ByteWriter(data).U32(static_cast<uint32_t>(status)).Bytes(call.reply);
    CQVBubbleControl reply;
    reply.Stamp(m_connectionGUID);
    reply.SetCommand(call.control, data);
    SendOrFail(channel, reply);
}

void CQVSockServer::SendOrFail(int32_t channel, const CQVBubble& bubble)
{
    // After one failure the short circuit skips SendBubble, so later bubbles are dropped, not
    // written after a broken one.
    m_sendFailed = m_sendFailed || !SendBubble(channel, bubble);
}

// Nothing is sent back on a refusal: a wrong command, a missing GUID, no session or no flux to
// bind all leave the connection as it was. The control's GUID names the session, and the one read
// from the command data names the flux.
void CQVSockServer::AttachDataChannel(CommandCall& call, int32_t channel)
{
    if (call.control.command != BubbleCommand::OpenDataConnection || !call.control.guid)
        return;
    const SessionPtr session = m_server.AcquireSession(*call.control.guid);
    if (FluxPtr flux = session ? session->BindFlux(call.in.GUID(), channel) : nullptr)
    {
        Admit();
        m_fluxes.push_back(std::move(flux));
        NameWakeSources();
    }
}

// A bubble whose channel matches no open flux is dropped without an error.
void CQVSockServer::PublishUpload(const CQVBubble& bubble, int32_t channel) const
{
    for (const FluxPtr& flux : m_fluxes)
    {
        if (flux->GetChannel() == channel && !flux->IsClosing())
            flux->Receive(bubble);
    }
}

bool CQVSockServer::SendFluxSteps()
{
    // Closing fluxes go first, so none of them is asked to send. A removal counts as work, which
    // brings the further step that NameWakeSources relies on.
    bool worked = std::erase_if(m_fluxes, [](const FluxPtr& flux) { return flux->IsClosing(); }) > 0;
    if (worked)
        NameWakeSources();
    for (const FluxPtr& flux : m_fluxes)
    {
        // Tested before each flux, since the one before it may have failed to send, or a stop may
        // have been requested meanwhile.
        if (!m_sendFailed && !m_thread.IsStopRequested())
            worked |= flux->SendStep([this](int32_t channel, const CQVBubble& bubble) { SendOrFail(channel, bubble); });
    }
    return worked;
}

// Two fluxes may share a source, so all are named again. Another step always follows, which makes up for a missed notification.
void CQVSockServer::NameWakeSources()
{
    // The old set is cleared first, so the sources of removed fluxes drop out; the socket's own
    // source must then be named again, or incoming bubbles would no longer wake the thread.
    m_thread.StopWakingOnAnything();
    m_thread.WakeOn(GetWakeSource());
    for (const FluxPtr& flux : m_fluxes)
    {
        if (const WakeSource* source = flux->GetWakeSource())
            m_thread.WakeOn(*source);
    }
}
