// One client connection of the real-time server, which owns it. Its first control bubble makes it either a command connection,
// which answers every request, or a data connection, which carries the fluxes that it binds. The handlers are in Commands/.
//
// Everything runs on the connection's own thread, which sleeps on the socket and on the sources of its fluxes.
// Only the public functions are for other threads.
#pragma once

#include "Bubble/Typed/QVBubbleControl.h"
#include "Servers/RealTime/Protocol.h"
#include "Servers/RealTime/QVRealTimeServer.h"

class CQVPTZBasic;
class CQVVideoBasic;

namespace realtime
{
class CommandCall;
}

class CQVRealTimeServer::CQVSockServer : public CQVBubbleSocket
{
public:
    static constexpr uint32_t kLifetimeMs = 24 * 60 * 60 * 1000;

    CQVSockServer(CQVRealTimeServer& server, const platform::Endpoint& peer);
    ~CQVSockServer() override;

    void Close() override; // from another thread it waits for the step that is running

    CQVGUID GetSessionGUID() const { return m_sessionGUID.Get(); } // of the last request that carried one
    void EnforceLifetime();

private:
    using CommandCall = realtime::CommandCall;
    using Form = realtime::Form;
    using Status = realtime::Status;

    enum class State
    {
        New,
        Command,
        Data
    };

    struct Command
    {
        BubbleCommand code;
        Status (CQVSockServer::*handler)(CommandCall&);
        bool needsSession = true;
    };

    struct Camera
    {
        CQVVideoBasic* video = nullptr;
        CQVPTZBasic* ptz = nullptr;
    };

    // A store that may be read, or the reason why there is none.
    struct Recording
    {
        std::shared_ptr<CQVBubbleFilterStore> store;
        Status refusal = Status::Done;
    };

    using SeriesFiller = std::function<bool(CQVBubbleFilterStore&, CQVBubbleDistributor&)>;

    void OnAttached() override;
    bool ThreadStep();
    void End(const char* reason);
    void HandleControl(const CQVBubbleControl& bubble, int32_t channel);
    static const Command* FindCommand(BubbleCommand code);
    Status Dispatch(CommandCall& call);
    void Admit();
    void SendOrFail(int32_t channel, const CQVBubble& bubble);
    void SendReply(const CommandCall& call, Status status, int32_t channel);

    void AttachDataChannel(CommandCall& call, int32_t channel);
    void PublishUpload(const CQVBubble& bubble, int32_t channel) const;
    bool SendFluxSteps();
    void NameWakeSources();

    // SessionCommands.cpp
    Status OnPing(CommandCall& call);
    Status OnVersion(CommandCall& call);
    Status OnLogin(CommandCall& call);
    Status OnLogout(CommandCall& call);
    Status OnRights(CommandCall& call);
    Status OnSynchroDate(CommandCall& call);

    // StreamCommands.cpp
    Status OnReferenceImage(CommandCall& call);
    Status OnStartLiveStream(CommandCall& call);
    Status OnStartRecordedStream(CommandCall& call);
    Status OnStartRecordedStreamSync(CommandCall& call);
    Status OnStartFileStream(CommandCall& call);
    Status OnStartSendStream(CommandCall& call);
    Status OnStopStream(CommandCall& call);
    Status OnGetStreamState(CommandCall& call);
    Status StartPlayback(CommandCall& call, std::span<const CQVGUID> guids, CQVGUID start, Form form, int32_t width);

    // NavigationCommands.cpp
    Status OnGetDate(CommandCall& call);
    Status OnGetNeighbour(CommandCall& call);
    Status OnGetReference(CommandCall& call);
    Status OnSearchText(CommandCall& call);
    Status OnGetEvent(CommandCall& call);
    Status OnGetGraphEvents(CommandCall& call);
    Recording FindRecording(CQVGUID guid) const;
    Recording ConsultRecording(const CommandCall& call, CQVGUID guid) const;
    Status Navigate(CommandCall& call, CQVGUID guid, Form form, const SeriesFiller& fill) const;

    // ControlCommands.cpp
    Status OnPTZ(CommandCall& call);
    Status OnCallPreset(CommandCall& call);
    Status OnCallGuardTour(CommandCall& call);
    Status OnWriteIO(CommandCall& call);
    Status OnReadIO(CommandCall& call);
    Camera FindCamera(CQVGUID guid) const;

    // ExportCommands.cpp
    Status OnStartExport(CommandCall& call);
    Status OnGetExportsList(CommandCall& call);
    Status OnRemoveExport(CommandCall& call);
    Status OnGetExportsFiles(CommandCall& call);
    Status OnGetExportDiskList(CommandCall& call);
    Status OnExportImage(CommandCall& call);

    CQVRealTimeServer& m_server;
    const CollectorRegistry& m_collectors;
    const CQVGUID m_connectionGUID = NewGUID();
    std::string m_peerAddress;
    State m_state = State::New;
    bool m_sendFailed = false; // stays set, since nothing can follow half a bubble
    CQVAtomic<CQVGUID> m_sessionGUID;
    std::vector<FluxPtr> m_fluxes;
    CQVTimeout m_lifetime{kLifetimeMs};
    CQVThread m_thread{"CQVRealTimeServer::CQVSockServer", [this] { return ThreadStep(); }};
};

using CQVSockServer = CQVRealTimeServer::CQVSockServer;
