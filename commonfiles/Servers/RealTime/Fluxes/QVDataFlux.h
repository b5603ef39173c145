// One stream of a session, between the command that creates it and "stop stream", the end of its data connection or the end of
// the session.
//
// The session and the data connection that bound it share it. Any thread may bind, close and audit it; everything else belongs to
// that connection's thread, so it has no lock.
#pragma once

#include "Servers/RealTime/Protocol.h"
#include "Servers/RealTime/QVRealTimeServer.h"
#include "System/App/Audit.h"

class CQVBubbleFilterNetworkTranscoder;

class CQVRealTimeServer::CQVDataFlux : public CQVObject
{
public:
    using Sink = std::function<void(int32_t channel, const CQVBubble& bubble)>;

    // For the audit log.
    struct TNames
    {
        std::string user;
        std::string stream;
    };

    explicit CQVDataFlux(TNames names);

    [[nodiscard]] bool Bind(int32_t channel); // true for the first caller only
    int32_t GetChannel() const { return m_channel; }
    void Close() { m_closing = true; }
    bool IsClosing() const { return m_closing; }
    virtual void AuditEnd() const;

    // True when it did something. After false the thread sleeps on the wake source, or for as long as the step asked it to.
    virtual bool SendStep(const Sink& /*send*/) { return false; }
    virtual const WakeSource* GetWakeSource() const { return nullptr; }
    virtual void Receive(const CQVBubble& /*bubble*/) {} // what the client sent on the flux's channel

protected:
    const TNames& GetNames() const { return m_names; }
    void NoteBubble(const CQVBubble& bubble) { m_lastTime = bubble.GetTime(); }

    static void Present(const Sink& send, int32_t channel, CQVBubble bubble);
    static void Configure(CQVBubbleFilterNetworkTranscoder& transcoder, realtime::Form form, int32_t width);

private:
    const TNames m_names;
    int32_t m_channel = -1;
    std::atomic<bool> m_bound{false};
    std::atomic<bool> m_closing{false};
    std::atomic<uint64_t> m_lastTime{kAuditNow};
};

namespace realtime
{

// Publishes what the client sends, such as its voice for a camera's loudspeaker.
class UploadFlux final : public CQVRealTimeServer::CQVDataFlux
{
public:
    UploadFlux(TNames names, DistributorPtr target) : CQVDataFlux(std::move(names)), m_target(std::move(target)) {}

    void Receive(const CQVBubble& bubble) override { m_target->Add(bubble); }

private:
    const DistributorPtr m_target;
};

} // namespace realtime
