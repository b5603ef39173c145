/*
 * Carries one SOAP exchange at a time with a device, from the signed envelope to the parsed reply.
 * Post drops the exchange before it, notes which response element to expect and sends the request;
 * ReadReply then looks for that element and hands it to an extractor. Await repeats such a read
 * until it settles or the time runs out. The clock must be read before signed requests, because
 * the signature's time stamp is shifted by the offset learned from it.
 */
#include "Network/Protocols/ONVIF/QVOnvifClient.h"

#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/DateText.h"

using namespace onvif;

namespace
{

// 18 bytes make 24 Base64 characters, with no padding.
constexpr size_t kNonceLength = 18;
constexpr int kStatusOk = 200;
constexpr int kStatusUnauthorized = 401;

// A refused login is a 401 of the HTTP layer or a fault whose subcode says so, as the core specification has it.
bool IsNotAuthorized(int status, const CQVXMLNode* fault)
{
    const CQVXMLNode* subcode = fault ? fault->FindNode("Subcode") : nullptr;
    const CQVXMLNode* value = subcode ? subcode->FindNode("Value") : nullptr;
    // Searched for within the value, since the device puts a namespace prefix of its own choice
    // before the name.
    return status == kStatusUnauthorized || (value && value->GetValue().find("NotAuthorized") != std::string::npos);
}

} // namespace

void CQVOnvifClient::SetAddress(std::string_view host, uint16_t port)
{
    m_host = host;
    m_port = port;
}

void CQVOnvifClient::SetAuthentication(bool on, std::string_view user, std::string_view password)
{
    m_securityOn = on;
    m_user = user;
    m_password = password;
}

std::string CQVOnvifClient::BuildSecurityHeader() const
{
    if (!m_securityOn)
        return {};
    const std::string nonce = RandomString(kNonceLength);
    // Written in the device's time: if our clock is 10 s ahead, the offset is 10 s and 12:00:10
    // here is sent as 12:00:00.
    const std::string created = FormatDateTime(GetCurrentFileTime() - m_clockOffset, kDateIso8601, kInUtc);
    // The digest covers the raw nonce, while the header carries it in Base64. The device repeats
    // the sum from the Nonce and Created elements, so both must come from the very values used
    // here.
    const std::string digest = Base64Encode(SHA1Digest(AsBytes(nonce + created + ToUtf8(m_password))));
    const std::string token = Element("Username", EncodeText(m_user)) +
                              Element("Password", digest, Attribute("Type", kPasswordDigest)) +
                              Element("Nonce", Base64Encode(nonce), Attribute("EncodingType", kBase64Binary)) +
                              Element("Created", created, Attribute("xmlns", kSecurityUtility));
    // The prefix "s" is declared on the envelope that Post builds, so this header is valid only
    // inside it.
    return Element("Security", Element("UsernameToken", token),
                   Attribute("s:mustUnderstand", "1") + Attribute("xmlns", kSecurityExtensions));
}

bool CQVOnvifClient::Post(const TRequest& request)
{
    m_connection.Disconnect();
    // Otherwise bytes of an abandoned reply could be taken for the start of the next one.
    m_reply.Clear();
    // "GetUsers" is answered by "GetUsersResponse"; ReadReply accepts no other element as a
    // success.
    m_responseName = std::string(request.operation) + "Response";
    // True only when the request really carries a signature. The clock reader relies on it to ask
    // again just once.
    m_requestSigned = request.sign && m_securityOn;
    m_lastFailure = OnvifFailure::None;
    m_lastFaultText.clear();
    if (!m_connection.Connect(m_host, m_port, kTimeoutMs))
    {
        m_lastFailure = OnvifFailure::NoConnection;
        return false;
    }

    const std::string operation = Element(request.operation, request.content, Attribute("xmlns", request.service));
    const std::string header = Element("s:Header", request.sign ? BuildSecurityHeader() : "");
    const std::string envelope =
        Element("s:Envelope", header + Element("s:Body", operation, request.bodyAttributes), Attribute("xmlns:s", kSoapEnvelope));

    std::string action(request.actionService.empty() ? request.service : request.actionService);
    action.append("/").append(request.operation);
    const std::string contentType = "application/soap+xml; charset=UTF-8;" + Attribute("action", action);
    // True means that the request was handed to the connection, not that the device accepted it.
    // The size goes ahead in the HTTP header, so the envelope must not change between the two
    // calls.
    return m_connection.SendPost(request.path, contentType, envelope.size()) && m_connection.SendText(envelope);
}

OnvifReply CQVOnvifClient::ReadReply(const Extractor& extract)
{
    // Asked first, or the end of the reply could slip in between the two.
    const bool connectionEnded = !m_connection.IsConnected() || m_connection.HasError();
    // Tried even when the connection has ended, as a device may close it right after a complete
    // reply.
    if (!m_connection.ReadResponse(m_reply))
    {
        if (!connectionEnded)
            return OnvifReply::Pending;
        m_lastFailure = OnvifFailure::NoConnection;
        return OnvifReply::Failure;
    }

    CQVXMLParser document;
    document.ParseFromFirstTag(CQVHTTPClient::GetBody(m_reply));
    const int status = CQVHTTPClient::GetStatusCode(m_reply);
    const CQVXMLNode* response = document.FindNode(m_responseName);
    // The extractor runs only on status 200 with the expected element, and may still turn the
    // reply into a failure by answering false. The nodes belong to the local document, so it must
    // copy what it wants to keep.
    if (status == kStatusOk && response && extract(*response))
        return OnvifReply::Success;
    QV_INFO("onvif", "no usable %s from %s:%d, status %d", m_responseName.c_str(), m_host.c_str(), m_port, status);
    const CQVXMLNode* fault = document.FindNode("Fault");
    const CQVXMLNode* reason = fault ? fault->FindNode("Reason") : nullptr;
    const CQVXMLNode* text = reason ? reason->FindNode("Text") : nullptr;
    m_lastFailure = IsNotAuthorized(status, fault) ? OnvifFailure::NotAuthorized : OnvifFailure::Refused;
    m_lastFaultText = text ? DecodeText(text->GetValue()) : std::string();
    return OnvifReply::Failure;
}

OnvifReply CQVOnvifClient::ReadResponse()
{
    return ReadReply([](const CQVXMLNode&) { return true; });
}

bool CQVOnvifClient::Await(const std::function<OnvifReply()>& read, uint32_t timeoutMs)
{
    OnvifReply reply = OnvifReply::Pending;
    const auto isSettled = [&] {
        // Once settled, the reader is not called again, so a further check cannot change the
        // result. A reader that posts a new request and answers Pending simply keeps the wait
        // going.
        if (reply == OnvifReply::Pending)
            reply = read();
        return reply != OnvifReply::Pending;
    };
    CQVThread::WaitUntil(GetWakeSource(), isSettled, timeoutMs);
    if (reply == OnvifReply::Pending)
        m_lastFailure = OnvifFailure::NoAnswer;
    return reply == OnvifReply::Success;
}

bool CQVOnvifClient::AwaitResponse(uint32_t timeoutMs)
{
    return Await([this] { return ReadResponse(); }, timeoutMs);
}

bool CQVOnvifClient::SynchroniseClock(uint32_t timeoutMs)
{
    return SendGetSystemDateAndTime() && Await([this] { return ReadGetSystemDateAndTime(); }, timeoutMs);
}

bool CQVOnvifClient::OpenSession(TOnvifCapabilities& capabilities, uint32_t timeoutMs)
{
    // The clock comes first because GetCapabilities is signed. Each step has its own time-out, so
    // the two waits together can take twice timeoutMs.
    return SynchroniseClock(timeoutMs) && SendGetCapabilities() &&
           Await([&] { return ReadGetCapabilities(capabilities); }, timeoutMs);
}
