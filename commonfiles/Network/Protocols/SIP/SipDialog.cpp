/*
 * Writes the requests and answers of one call as text and reads from the device's messages what
 * later requests need. The constructor draws the Call-ID, our tag and the branches of the INVITE
 * and its ACK, which then stay fixed. TakeFinalAnswer stores the device's tag and, after a
 * success, its Contact; from then on BuildRequest puts both into what it writes. Nothing is sent
 * here, and the order of the calls is the caller's task.
 */
#include "Network/Protocols/SIP/SipDialog.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <algorithm>
#include <charconv>

namespace
{

constexpr size_t kCallIdLength = 43;
constexpr size_t kTokenLength = 12;
// The INVITE, its ACK and its CANCEL share this number; later requests count on from it, so the
// first OPTIONS or BYE has 2.
constexpr uint32_t kInviteSequence = 1;

constexpr size_t kLongestUri = 256;
constexpr uint16_t kSipPort = 5060;

std::string NewBranch()
{
    // RFC 3261 requires this prefix, by which the other side knows that the branch alone
    // identifies the transaction.
    return "z9hG4bK" + RandomString(kTokenLength);
}

// What may stand in our request line: no blank, no control character and nothing that would end the URI.
bool IsPlainUri(std::string_view uri)
{
    return uri.size() <= kLongestUri && std::ranges::none_of(uri, [](char letter) {
               const auto code = static_cast<unsigned char>(letter);
               return code <= ' ' || code == 0x7F || letter == '<' || letter == '>' || letter == '"';
           });
}

// A header by its name or its compact form (RFC 3261 7.3.3).
std::string_view HeaderOf(std::string_view message, std::string_view name, std::string_view compact)
{
    // A header that is present but empty counts as missing, and the compact form is tried.
    const std::string_view value = FindHeaderValue(message, name);
    return value.empty() ? FindHeaderValue(message, compact) : value;
}

std::string_view TagOf(std::string_view party)
{
    // Only what follows the last bracket is searched, so a tag within the URI does not count:
    // <sip:a@host;tag=1>;tag=77 gives 77. Without brackets the whole text is searched.
    const size_t end = party.rfind('>');
    return ValueAfter(end == std::string_view::npos ? party : party.substr(end), ";tag=", "; ");
}

} // namespace

std::optional<uint16_t> ParseSipPort(std::string_view text)
{
    uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The number must fill the whole text: 5060x stops early, 70000 overflows and an empty text
    // has no digits, so all three are refused, as is 0.
    if (error != std::errc{} || end != text.data() + text.size() || port == 0)
        return std::nullopt;
    return port;
}

SipDialog::SipDialog(Parties parties)
    : m_parties(std::move(parties)), m_callId(RandomString(kCallIdLength)), m_fromTag(RandomString(kTokenLength)),
      m_inviteBranch(NewBranch()), m_ackBranch(NewBranch()), m_lastSequence(kInviteSequence)
{
}

bool SipDialog::Concerns(std::string_view message) const
{
    return HeaderOf(message, "Call-ID", "i") == m_callId;
}

// The device's requests bear its tag in their From and ours in their To; before it has answered there is no dialog yet.
bool SipDialog::IsWithin(std::string_view request) const
{
    // Without the check for an empty tag, a request whose From has no tag would match a dialog
    // that the device has not yet answered.
    return Concerns(request) && !m_toTag.empty() && TagOf(HeaderOf(request, "From", "f")) == m_toTag &&
           TagOf(HeaderOf(request, "To", "t")) == m_fromTag;
}

void SipDialog::TakeFinalAnswer(std::string_view answer)
{
    // The tag of a refusal is taken too, because its ACK must repeat the To header of that answer.
    m_toTag = TagOf(HeaderOf(answer, "To", "t"));
    // Any status from 200 to 299 counts as success. A Contact that ParseTarget refuses leaves no
    // target, and the requests keep naming the first URI.
    if (answer.starts_with("SIP/2.0 2"))
        m_target = ParseTarget(FindHeaderValue(answer, "Contact"));
}

// A Contact such as "Door" <sip:door@192.0.2.7:5062;transport=udp>;expires=60, or sip:192.0.2.7 without brackets. Only a SIP URI
// over UDP with a host that we can reach is taken.
std::optional<SipDialog::Target> SipDialog::ParseTarget(std::string_view contact)
{
    std::string_view uri = contact.substr(0, contact.find(';'));
    if (const size_t open = contact.find('<'); open != std::string_view::npos)
    {
        const size_t close = contact.find('>', open);
        if (close == std::string_view::npos)
            return std::nullopt;
        uri = contact.substr(open + 1, close - open - 1);
    }
    uri = Trim(uri);
    if (!uri.starts_with("sip:") || !IsPlainUri(uri))
        return std::nullopt;
    const size_t end = uri.find_first_of(";?");
    const std::string_view parameters = end == std::string_view::npos ? std::string_view() : uri.substr(end);
    if (Contains(parameters, "transport=") && !Contains(parameters, "transport=udp") && !Contains(parameters, "transport=UDP"))
        return std::nullopt;
    std::string_view hostPort = uri.substr(4, end == std::string_view::npos ? end : end - 4);
    if (const size_t at = hostPort.rfind('@'); at != std::string_view::npos)
        hostPort = hostPort.substr(at + 1);
    const size_t colon = hostPort.find(':');
    // The URI is kept whole, parameters included, since it goes into the request line as it
    // stands; host and port only say where to send.
    Target target{std::string(uri), std::string(hostPort.substr(0, colon)), kSipPort};
    // A bracket opens an IPv6 address, whose own colons would defeat the split at the first colon.
    if (target.host.empty() || target.host.starts_with('['))
        return std::nullopt;
    if (colon != std::string_view::npos)
    {
        // A colon with a bad or missing port refuses the whole Contact instead of falling back to
        // 5060.
        const std::optional<uint16_t> port = ParseSipPort(hostPort.substr(colon + 1));
        if (!port)
            return std::nullopt;
        target.port = *port;
    }
    return target;
}

std::string SipDialog::BuildSDP(uint16_t rtpPort, uint8_t payloadType) const
{
    const char* address = m_parties.localAddress.c_str();
    // Each codec is left out only when the other one is chosen: kPcmu offers 0, kPcma offers 8,
    // and any other payload type offers both.
    const bool offersPcmu = payloadType != rtp_payload::kPcma;
    const bool offersPcma = payloadType != rtp_payload::kPcmu;

    std::string sdp = Format("v=0\r\no=tovu 100001 100001 IN IP4 %s\r\ns=%s\r\nc=IN IP4 %s\r\nt=0 0\r\n", address,
                             GetAgentName().c_str(), address);
    sdp += Format("m=audio %d RTP/AVP%s%s\r\n", rtpPort, offersPcmu ? " 0" : "", offersPcma ? " 8" : "");
    if (offersPcmu)
        sdp += "a=rtpmap:0 PCMU/8000/1\r\n";
    if (offersPcma)
        sdp += "a=rtpmap:8 PCMA/8000/1\r\n";
    return sdp;
}

std::string SipDialog::BuildInvite(std::string_view sdp) const
{
    return BuildRequest("INVITE", kInviteSequence, m_inviteBranch, sdp);
}

// The ACK of a refusal is a part of the INVITE's transaction; that of a success is one of its own, within the dialog.
std::string SipDialog::BuildAck(bool accepted) const
{
    // The flag also picks the request URI: the ACK of a refusal keeps that of the INVITE. Nothing
    // is drawn or counted here, so a repeated answer can be acknowledged with the same text.
    return BuildRequest("ACK", kInviteSequence, accepted ? m_ackBranch : m_inviteBranch, {}, accepted);
}

// RFC 3261 9.1: the INVITE's request URI, Call-ID, From, To, CSeq number and branch.
std::string SipDialog::BuildCancel() const
{
    return BuildRequest("CANCEL", kInviteSequence, m_inviteBranch, {}, false);
}

std::string SipDialog::BuildOptions()
{
    // Each call uses up a number and draws a new branch, so calling again makes a new request and
    // not a repetition of the last one.
    return BuildRequest("OPTIONS", ++m_lastSequence, NewBranch());
}

std::string SipDialog::BuildBye()
{
    return BuildRequest("BYE", ++m_lastSequence, NewBranch());
}

std::string SipDialog::BuildAnswer(std::string_view request, std::string_view status, std::string_view sdp) const
{
    std::string answer = "SIP/2.0 " + std::string(status) + "\r\n";
    // A request may have passed several proxies and bear a Via for each; all of them are returned
    // in their order, as the answer finds its way back by them.
    for (const std::string_view name : {"Via", "From", "To", "Call-ID", "CSeq"})
        for (const std::string_view value : FindHeaderValues(request, name))
            answer += HeaderLine(name, value);
    if (request.starts_with("INVITE ") && status.starts_with('2'))
        answer += HeaderLine("Contact", Format("<sip:tovu@%s:%d>", m_parties.localAddress.c_str(), m_parties.localPort));
    answer += HeaderLine("Allow", "INVITE, ACK, CANCEL, BYE, OPTIONS");
    if (!sdp.empty())
        answer += HeaderLine("Content-Type", kSdpContentType);
    answer += HeaderLine("User-Agent", GetAgentName()) + HeaderLine("Content-Length", FormatUInt64(sdp.size()));
    return answer.append("\r\n").append(sdp);
}

std::string SipDialog::BuildRequest(std::string_view method, uint32_t sequence, std::string_view branch, std::string_view sdp,
                                    bool inDialog) const
{
    const char* address = m_parties.localAddress.c_str();
    const int port = m_parties.localPort;

    // The URI bears our own port, wherever the request is sent. Once the device has accepted, the requests of the dialog name
    // its Contact; the To header keeps the first URI.
    const std::string uri = Format("sip:periph_c%u@%s:%d", m_parties.callNumber, m_parties.device.c_str(), port);
    // Before a success there is no target, so the INVITE gets the first URI although inDialog is
    // true by default.
    const std::string& requestUri = inDialog && m_target ? m_target->uri : uri;

    std::string request = Format("%.*s %s SIP/2.0\r\n", QV_TEXT(method), requestUri.c_str());
    request += HeaderLine("Via", Format("SIP/2.0/UDP %s:%d;rport;branch=%.*s", address, port, QV_TEXT(branch)));
    request += HeaderLine("Contact", Format("<sip:tovu@%s:%d>", address, port));
    request += HeaderLine("From", Format("<sip:tovu@%s>;tag=%s", address, m_fromTag.c_str()));
    // The tag is missing until TakeFinalAnswer has run, so a CANCEL built before that repeats the
    // To of the INVITE exactly.
    request += HeaderLine("To", "<" + uri + ">" + (m_toTag.empty() ? "" : ";tag=" + m_toTag));
    request += HeaderLine("Call-ID", m_callId);
    if (method != "OPTIONS")
        request += HeaderLine("Max-Forwards", "70");
    request += HeaderLine("CSeq", Format("%u %.*s", sequence, QV_TEXT(method)));
    if (!sdp.empty())
        request += HeaderLine("Content-Type", kSdpContentType);
    request += HeaderLine("User-Agent", GetAgentName()) + HeaderLine("Content-Length", FormatUInt64(sdp.size()));
    // The empty line ends the header and is needed even when no description follows.
    return request.append("\r\n").append(sdp);
}
