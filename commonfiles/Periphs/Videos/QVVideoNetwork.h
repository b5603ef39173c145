// What the HTTP and the RTSP streams share: every connection begins with the model's configuration requests, then waits for the
// camera to take them in. A connection that fails ends at once, and the stream base begins the next after its pause.
//
// A vendor that must ask the camera something first overrides Connect to set Phase::Prelude after the base's, runs its exchange
// in Process after the base's, and ends it with Phase::Start or Fail. Everything belongs to the stream's thread.
#pragma once

#include "Periphs/DeviceHttp.h"
#include "Periphs/Videos/QVVideoBasic.h"

class CQVVideoNetwork : public CQVVideoBasic
{
protected:
    enum class Phase
    {
        Prelude, // a derived class's own
        Start,
        Configuring,
        Delay,
        Opening,
        AwaitingAnswer,
        Streaming,
        BetweenPolls,
        Failed
    };

    // Without `readReplies`, the configuration requests are sent blind.
    explicit CQVVideoNetwork(bool readReplies);

    virtual std::optional<TDeviceRequest> GetConfigRequest(int /*index*/) { return std::nullopt; } // counted from 0
    virtual bool IsReplyAccepted(int /*index*/, const CQVBuffer& reply) { return IsSuccessReply(reply); }
    virtual uint32_t GetStreamDelay() const { return 0; } // ms from the last configuration request to the video's

    bool Connect() override;
    bool Disconnect() override;
    std::optional<TKnockAddress> GetKnockAddress() const override; // the device, at the video's port

    Phase GetPhase() const { return m_phase; }
    void SetPhase(Phase phase) { m_phase = phase; }
    // Ends the connection. The operator is shown `fault`; without one, why the last connection of the HTTP client failed, if it
    // did. The reason goes to the log with the first failure of an episode.
    void Fail(std::string_view reason, Retry pace = Retry::Backoff, TLinkFault fault = {});

    // Its bytes come in at the start of the base's Process. Read them with the calls that do not wait, or with WaitResponse.
    DeviceHttpClient& GetHttpClient() { return m_http; }

    // Leads from Phase::Start to Phase::Opening, as far as it can without waiting.
    void Configure();
    virtual bool JudgeReply(int index, const CQVBuffer& reply) { return IsReplyAccepted(index, reply); }

private:
    const bool m_readReplies;
    Phase m_phase = Phase::Failed;
    DeviceHttpClient m_http;
    ConfigRequestSeries m_requests;
    CQVTimeout m_delay;
};
