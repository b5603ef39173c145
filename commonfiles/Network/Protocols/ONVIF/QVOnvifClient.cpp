#include "Network/Protocols/ONVIF/QVOnvifClient.h"

#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/DateText.h"
#include "System/Text/Text.h"

using namespace onvif;

namespace
{

constexpr size_t kNonceLength = 18;
constexpr int kStatusOk = 200;
constexpr size_t kLongestCode = 80; // it comes from the device

// ONVIF calls a refused login ter:NotAuthorized; WS-Security's own word for it is FailedAuthentication.
bool IsLoginRefusal(std::string_view code)
{
    const std::string_view name = code.substr(code.find(':') + 1);
    return name == "NotAuthorized" || name == "FailedAuthentication";
}

// The most precise code of a SOAP 1.2 fault, its innermost subcode, or the faultcode of a SOAP 1.1 one; empty without a fault.
std::string FindFaultCode(const CQVXMLNode& document)
{
    const CQVXMLNode* fault = document.FindNode("Fault");
    if (!fault)
        return {};
    std::string code(Trim(fault->GetNodeValue("faultcode")));
    for (const CQVXMLNode* level = fault->FindFirstChild("Code"); level; level = level->FindFirstChild("Subcode"))
    {
        if (const std::string value(Trim(level->GetChildValue("Value"))); !value.empty())
            code = value;
    }
    std::erase_if(code, [](char character) { return static_cast<unsigned char>(character) < ' '; });
    return code.substr(0, kLongestCode);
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
    const std::string created = FormatDateTime(GetCurrentFileTime() - m_clockOffset, kDateIso8601, kInUtc);
    const std::string digest = Base64Encode(SHA1Digest(AsBytes(nonce + created + ToUtf8(m_password))));
    const std::string token = Element("Username", EncodeText(m_user)) +
                              Element("Password", digest, Attribute("Type", kPasswordDigest)) +
                              Element("Nonce", Base64Encode(nonce), Attribute("EncodingType", kBase64Binary)) +
                              Element("Created", created, Attribute("xmlns", kSecurityUtility));
    return Element("Security", Element("UsernameToken", token),
                   Attribute("s:mustUnderstand", "1") + Attribute("xmlns", kSecurityExtensions));
}

bool CQVOnvifClient::Post(const TRequest& request)
{
    m_connection.Disconnect();
    m_reply.Clear();
    m_fault = {};
    m_responseName = std::string(request.operation) + "Response";
    m_requestSigned = request.sign && m_securityOn;
    if (!m_connection.Connect(m_host, m_port, kTimeoutMs))
    {
        m_fault.code = m_connection.GetSocket().GetConnectFault();
        return false;
    }

    const std::string operation = Element(request.operation, request.content, Attribute("xmlns", request.service));
    const std::string header = Element("s:Header", request.sign ? BuildSecurityHeader() : "");
    const std::string envelope =
        Element("s:Envelope", header + Element("s:Body", operation, request.bodyAttributes), Attribute("xmlns:s", kSoapEnvelope));

    std::string action(request.actionService.empty() ? request.service : request.actionService);
    action.append("/").append(request.operation);
    const std::string contentType = "application/soap+xml; charset=UTF-8;" + Attribute("action", action);
    return m_connection.SendPost(request.path, contentType, envelope.size()) && m_connection.SendText(envelope);
}

OnvifReply CQVOnvifClient::ReadReply(const Extractor& extract)
{
    // Asked first, or the end of the reply could slip in between the two.
    const bool connectionEnded = !m_connection.IsConnected() || m_connection.HasError();
    if (!m_connection.ReadResponse(m_reply))
    {
        if (!connectionEnded)
            return OnvifReply::Pending;
        if (m_fault.code == LinkFault::None) // not the connection that could not be opened
            m_fault = {LinkFault::Closed};
        return OnvifReply::Failure;
    }

    CQVXMLParser document;
    document.ParseFromFirstTag(CQVHTTPClient::GetBody(m_reply));
    const int status = CQVHTTPClient::GetStatusCode(m_reply);
    const CQVXMLNode* response = document.FindNode(m_responseName);
    if (status == kStatusOk && response && extract(*response))
        return OnvifReply::Success;
    m_fault = NameFailure(document);
    QV_INFO("onvif", "no usable %s from %s:%d, status %d %s", m_responseName.c_str(), m_host.c_str(), m_port, status,
            m_fault.detail.c_str());
    return OnvifReply::Failure;
}

TLinkFault CQVOnvifClient::NameFailure(const CQVXMLNode& document) const
{
    const std::string code = FindFaultCode(document);
    const TLinkFault status = ClassifyStatusLine(m_reply.GetText());
    if (status.code == LinkFault::Unauthorized || IsLoginRefusal(code))
        return {LinkFault::Unauthorized, code.empty() ? status.detail : code};
    if (!code.empty())
        return {LinkFault::Refusal, code};
    if (status.code != LinkFault::None)
        return status;
    return {LinkFault::Refusal, (document.FindNode(m_responseName) ? "incomplete " : "no ") + m_responseName};
}

std::string CQVOnvifClient::DescribeFault() const
{
    if (!m_fault.detail.empty())
        return m_fault.detail;
    switch (m_fault.code)
    {
    case LinkFault::UnknownHost: return "unknown host";
    case LinkFault::Refused: return "connection refused";
    case LinkFault::NoRoute: return "no route";
    case LinkFault::TimedOut: return "no answer in time";
    case LinkFault::Closed: return "connection closed";
    default: return "no answer";
    }
}

OnvifReply CQVOnvifClient::ReadResponse()
{
    return ReadReply([](const CQVXMLNode&) { return true; });
}

bool CQVOnvifClient::Await(const std::function<OnvifReply()>& read, uint32_t timeoutMs)
{
    OnvifReply reply = OnvifReply::Pending;
    const auto isSettled = [&] {
        if (reply == OnvifReply::Pending)
            reply = read();
        return reply != OnvifReply::Pending;
    };
    CQVThread::WaitUntil(GetWakeSource(), isSettled, timeoutMs);
    if (reply == OnvifReply::Pending)
        m_fault = {LinkFault::TimedOut};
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
    return SynchroniseClock(timeoutMs) && SendGetCapabilities() &&
           Await([&] { return ReadGetCapabilities(capabilities); }, timeoutMs);
}
