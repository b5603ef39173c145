// Talk-back as the body of one long HTTP request. The request opens after the model's configuration requests, closes after a
// second of silence and opens again with the next sound. A sender that fails ends its connection, and the stream base begins the
// next after its pause. Everything belongs to the object's thread; QVAudioBasic.h has the other rules.
#pragma once

#include "Periphs/Audio/QVAudioSpeakerBasic.h"
#include "Periphs/Audio/TalkBackFeed.h"
#include "Periphs/DeviceHttp.h"
#include "System/Thread/RunTimeout.h"

class CQVAudioSpeakerHTTP : public CQVAudioSpeakerBasic
{
public:
    static constexpr uint32_t kSilenceMs = 1000;

    std::string_view GetClassName() const override { return "CQVAudioSpeakerHTTP"; }

protected:
    struct TOpenRequest
    {
        HttpMethod method = HttpMethod::Post;
        std::string path = {};
        std::string contentType = {};
        size_t declaredLength = 0; // never compared with what is sent; 0 declares none
    };

    // Without `checkReplies` no reply is ever read, neither to a configuration request nor to the talk request.
    explicit CQVAudioSpeakerHTTP(bool checkReplies);

    virtual std::optional<TDeviceRequest> GetConfigRequest(int /*index*/) { return std::nullopt; }
    virtual std::optional<TOpenRequest> GetOpenRequest() = 0; // nothing for a model that sends its own requests
    virtual void SendChunk(ByteSpan samples) { m_client.Send(samples); }

    // Runs over and over while the talk connection is open; true when it did something.
    virtual bool Talk();
    bool SendNextBlock();

    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

    DeviceHttpClient& GetHttpClient() { return m_client; }
    void RestartSilence() { m_silence.Start(kSilenceMs); }
    void Fail(std::string_view reason);

private:
    enum class State
    {
        Configuring,
        Opening,
        Talking,
        Silent,
        Failed
    };

    void Configure();
    void OpenTalk();
    bool CheckReply();
    void Reopen();

    const bool m_checkReplies;
    State m_state = State::Failed;
    DeviceHttpClient m_client;
    ConfigRequestSeries m_requests;
    TalkBackFeed m_feed;
    CQVBuffer m_reply;
    RunTimeout m_silence;
};
