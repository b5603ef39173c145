#include "Network/Protocols/SIP/SipDialog.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/Protocols/RTP/Packets/QVRTPPacket.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr size_t kCallIdLength = 43;
constexpr size_t kTokenLength = 12;
constexpr uint32_t kInviteSequence = 1;

std::string NewBranch()
{
    return "z9hG4bK" + RandomString(kTokenLength);
}

} // namespace

SipDialog::SipDialog(Parties parties)
    : m_parties(std::move(parties)), m_callId(RandomString(kCallIdLength)), m_fromTag(RandomString(kTokenLength)),
      m_inviteBranch(NewBranch()), m_ackBranch(NewBranch()), m_lastSequence(kInviteSequence)
{
}

bool SipDialog::Concerns(std::string_view message) const
{
    return FindHeaderValue(message, "Call-ID") == m_callId;
}

void SipDialog::TakeFinalAnswer(std::string_view answer)
{
    m_toTag = ValueAfter(FindHeaderValue(answer, "To"), "tag=", "; ");
}

std::string SipDialog::BuildSDP(uint16_t rtpPort, uint8_t payloadType) const
{
    const char* address = m_parties.localAddress.c_str();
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

// The ACK of a refusal is a part of the INVITE's transaction; that of a success is one of its own.
std::string SipDialog::BuildAck(bool accepted) const
{
    return BuildRequest("ACK", kInviteSequence, accepted ? m_ackBranch : m_inviteBranch);
}

// RFC 3261 9.1: the INVITE's request URI, Call-ID, From, To, CSeq number and branch.
std::string SipDialog::BuildCancel() const
{
    return BuildRequest("CANCEL", kInviteSequence, m_inviteBranch);
}

std::string SipDialog::BuildOptions()
{
    return BuildRequest("OPTIONS", ++m_lastSequence, NewBranch());
}

std::string SipDialog::BuildBye()
{
    return BuildRequest("BYE", ++m_lastSequence, NewBranch());
}

std::string SipDialog::BuildOk(std::string_view request)
{
    std::string answer = "SIP/2.0 200 OK\r\n";
    for (const std::string_view name : {"Via", "From", "To", "Call-ID", "CSeq"})
        for (const std::string_view value : FindHeaderValues(request, name))
            answer += HeaderLine(name, value);
    return answer + HeaderLine("User-Agent", GetAgentName()) + HeaderLine("Content-Length", "0") + "\r\n";
}

std::string SipDialog::BuildRequest(std::string_view method, uint32_t sequence, std::string_view branch,
                                    std::string_view sdp) const
{
    const char* address = m_parties.localAddress.c_str();
    const int port = m_parties.localPort;

    // The URI bears our own port, wherever the request is sent.
    const std::string uri = Format("sip:periph_c%u@%s:%d", m_parties.callNumber, m_parties.device.c_str(), port);

    std::string request = Format("%.*s %s SIP/2.0\r\n", QV_TEXT(method), uri.c_str());
    request += HeaderLine("Via", Format("SIP/2.0/UDP %s:%d;rport;branch=%.*s", address, port, QV_TEXT(branch)));
    request += HeaderLine("Contact", Format("<sip:tovu@%s:%d>", address, port));
    request += HeaderLine("From", Format("<sip:tovu@%s>;tag=%s", address, m_fromTag.c_str()));
    request += HeaderLine("To", "<" + uri + ">" + (m_toTag.empty() ? "" : ";tag=" + m_toTag));
    request += HeaderLine("Call-ID", m_callId);
    if (method != "OPTIONS")
        request += HeaderLine("Max-Forwards", "70");
    request += HeaderLine("CSeq", Format("%u %.*s", sequence, QV_TEXT(method)));
    if (!sdp.empty())
        request += HeaderLine("Content-Type", kSdpContentType);
    request += HeaderLine("User-Agent", GetAgentName()) + HeaderLine("Content-Length", FormatUInt64(sdp.size()));
    return request.append("\r\n").append(sdp);
}
