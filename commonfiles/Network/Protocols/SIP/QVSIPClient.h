// A small SIP user agent (RFC 3261, over UDP): it places one audio call to an intercom and exchanges G.711 with it. It knows no
// authentication, sends each request once, and answers no request but the device's BYE.
//
// It has no thread and no lock. Its owner calls Open, then Step on every turn of its thread; Step arranges for that thread to
// wake when the next packet of silence is due.
#pragma once

#include "Network/Protocols/SIP/SipAudio.h"
#include "Network/Protocols/SIP/SipDialog.h"

class CQVSIPClient : public CQVObject
{
public:
    static constexpr uint32_t kAnswerTimeoutMs = 2000; // from the last datagram
    static constexpr uint32_t kKeepAlivePeriodMs = 10'000;

    ~CQVSIPClient() override { Close(); }

    std::string_view GetClassName() const override { return "CQVSIPClient"; }

    // The thread that calls Step: it then sleeps on the sockets. It must outlive Close.
    void SetReader(CQVThread* reader);

    // For the next call.
    void SetCallNumber(uint32_t number) { m_callNumber = number; }
    void SetPayloadType(uint8_t payloadType) { m_payloadType = payloadType; } // rtp_payload::kPcmu or kPcma

    bool Open(std::string_view device, uint16_t sipPort); // always true: the call begins with the next Step
    void Close();                                         // hangs up

    bool Step(); // true when anything happened
    bool IsInCall() const { return m_state == State::InCall; }
    bool HasEnded() const { return m_opened && m_state == State::Closed; } // refused, unanswered or hung up

    // Samples in the call's codec, which leave with the next Step. RTP time counts samples, so the time is not used.
    void PutAudio(ByteSpan samples, uint64_t /*time*/) { m_audio.Put(samples); }

    // A block of at least 250 ms, with its time in 100 ns units on the device's clock.
    bool GetAudio(CQVBuffer& samples, uint64_t& time) { return m_audio.Get(samples, time); }

    void TransferFlowStat(CQVFlowStat& total);

private:
    enum class State
    {
        Start,
        WaitForAnswer,
        AnsweredWithoutAudio,
        InCall,
        Closed
    };

    bool OpenSipSocket();
    void Invite();
    void OnMessage(std::string_view message);
    void OnAnswer(std::string_view answer);
    bool OnTimer();
    void HangUp();
    void EndCall();
    bool Send(const char* name, std::string_view message, const platform::Endpoint& destination);

    uint32_t m_callNumber = 0;
    uint8_t m_payloadType = rtp_payload::kPcmu;

    bool m_opened = false;
    State m_state = State::Closed;
    std::string m_deviceName;
    platform::Endpoint m_device;
    std::optional<SipDialog> m_dialog;
    CQVTimeout m_timer;

    LocalPorts m_port;
    CQVSocketUDP m_socket;
    CQVSocketUDP::TUDPData m_datagram;
    SipAudio m_audio;
};
