// A small SIP user agent (RFC 3261, over UDP): it places one audio call to an intercom and exchanges G.711 with it. It knows no
// authentication and sends each request once. Once the device has accepted, the requests of the dialog go to its Contact. It
// answers every request of the device within the call: a BYE ends it, a re-INVITE moves the sound where its description says or
// is refused with 488 (a description whose address is not one unicast host among them), and a repeated one gets the same answer
// again. A request is within the call when it bears its Call-ID and both its tags; any other gets 481, and one whose datagram
// holds less than its Content-Length gets 400. An INVITE that rang and was never answered is cancelled;
// an answer whose header is too large or whose description offers no usable audio is acknowledged and hung up; a keep-alive
// that the device answers with 481 or 408 (it has lost the call) ends it. Whatever ends a call is kept for the operator
// (GetEndFault, GetEndReason).
//
// It has no thread and no lock. Its owner calls Open, then Step on every turn of its thread; Step arranges for that thread to
// wake when the next packet of silence is due. The owner also hangs up with Close before it destroys the client (the SIP call
// does so as its stream disconnects); a client destroyed open only closes its sockets.
#pragma once

#include "Network/Protocols/SIP/SipAudio.h"
#include "Network/Protocols/SIP/SipDialog.h"

class CQVSIPClient : public CQVObject
{
public:
    static constexpr uint32_t kAnswerTimeoutMs = 2000; // from the last datagram
    static constexpr uint32_t kKeepAlivePeriodMs = 10'000;
    static constexpr size_t kLargestHeader = 16 * 1024; // of an answer; a longer one is refused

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
    // Once it has ended: the fault for the windows and the journal, and the words for the log, such as "call refused : 486 Busy
    // Here". Both empty after a hang-up of ours.
    const TLinkFault& GetEndFault() const { return m_endFault; }
    const std::string& GetEndReason() const { return m_endReason; }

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
        Cancelling, // for the final answer that a CANCEL brings, which is acknowledged
        AnsweredWithoutAudio,
        InCall,
        Closed
    };

    bool OpenSipSocket();
    void Invite();
    void OnMessage(std::string_view message);
    void OnRequest(std::string_view request);
    void OnReinvite(std::string_view request);
    std::optional<std::string> Redirect(std::string_view description);
    void Answer(std::string_view request, std::string answer);
    void OnAnswer(std::string_view answer);
    void FindRemoteTarget();
    void OnLateAnswer(std::string_view answer);
    std::optional<std::string> FindMediaFault(std::string_view answer, uint16_t& port) const;
    static std::optional<std::string_view> FindConnectionAddress(std::string_view message);
    void GiveUpWaiting();
    bool OnTimer();
    void NoteEnd(TLinkFault fault, std::string reason);
    void HangUp();
    void EndCall();
    bool Send(const char* name, std::string_view message, const platform::Endpoint& destination);

    uint32_t m_callNumber = 0;
    uint8_t m_payloadType = rtp_payload::kPcmu;

    bool m_opened = false;
    State m_state = State::Closed;
    std::string m_deviceName;
    platform::Endpoint m_device;
    platform::Endpoint m_target; // of the requests within the dialog
    std::optional<SipDialog> m_dialog;
    std::string m_lastReinvite; // its CSeq and branch, and our answer, for its retransmissions
    std::string m_lastReinviteAnswer;
    CQVTimeout m_timer;
    uint32_t m_invitedAt = 0;   // platform::Tick32
    bool m_provisional = false; // the INVITE had a provisional answer: the device rings
    TLinkFault m_endFault;
    std::string m_endReason;

    LocalPorts m_port;
    CQVSocketUDP m_socket;
    CQVSocketUDP::TUDPData m_datagram;
    SipAudio m_audio;
};
