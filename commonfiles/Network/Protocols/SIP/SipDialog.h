// The texts of one outgoing SIP call (RFC 3261): its identifiers, its requests and its one kind of answer. A plain value.
// It has no lock: the SIP client uses it on the thread that steps the client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A port of a SIP or SDP text, 1 to 65535 and nothing else.
std::optional<uint16_t> ParseSipPort(std::string_view text);

class SipDialog
{
public:
    struct Parties
    {
        std::string localAddress;
        uint16_t localPort = 0;
        std::string device;
        uint32_t callNumber = 0;
    };

    // Where the requests of the dialog go once the device has accepted (RFC 3261 12.1.2): its Contact.
    struct Target
    {
        std::string uri;
        std::string host;
        uint16_t port = 5060;
    };

    explicit SipDialog(Parties parties); // draws the identifiers

    bool Concerns(std::string_view message) const; // by its Call-ID
    bool IsWithin(std::string_view request) const; // by its Call-ID and both tags (RFC 3261 12.2.2)
    // Its To tag goes into the later requests; the Contact of a success becomes the remote target.
    void TakeFinalAnswer(std::string_view answer);
    const std::optional<Target>& GetRemoteTarget() const { return m_target; }

    std::string BuildSDP(uint16_t rtpPort, uint8_t payloadType) const;
    std::string BuildInvite(std::string_view sdp) const;
    std::string BuildAck(bool accepted) const;
    std::string BuildCancel() const; // of the INVITE, which has had a provisional answer and no final one
    std::string BuildOptions();
    std::string BuildBye();
    // The answer to a request of the device; a success to an INVITE carries our Contact and description.
    std::string BuildAnswer(std::string_view request, std::string_view status, std::string_view sdp = {}) const;

    static std::optional<Target> ParseTarget(std::string_view contact);

private:
    std::string BuildRequest(std::string_view method, uint32_t sequence, std::string_view branch, std::string_view sdp = {},
                             bool inDialog = true) const;

    Parties m_parties;
    std::optional<Target> m_target;
    std::string m_callId;
    std::string m_fromTag;
    std::string m_toTag;
    std::string m_inviteBranch;
    std::string m_ackBranch;
    uint32_t m_lastSequence;
};
