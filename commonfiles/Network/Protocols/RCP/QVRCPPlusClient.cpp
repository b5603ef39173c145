#include "Network/Protocols/RCP/QVRCPPlusClient.h"

#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "System/Xml/QVXMLParser.h"

#include <charconv>

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr int kStatusOk = 200;

template <class Code>
struct TName
{
    Code code;
    std::string_view text;
};

constexpr TName<RCPType> kTypeNames[] = {
    {RCPType::Flag, "F_FLAG"},   {RCPType::Octet, "T_OCTET"},  {RCPType::Word, "T_WORD"},     {RCPType::Int, "T_INT"},
    {RCPType::DWord, "T_DWORD"}, {RCPType::Octets, "P_OCTET"}, {RCPType::String, "P_STRING"}, {RCPType::Unicode, "P_UNICODE"}};
constexpr TName<RCPDirection> kDirectionNames[] = {{RCPDirection::Read, "READ"}, {RCPDirection::Write, "WRITE"}};

template <class Code>
std::string_view FindText(std::span<const TName<Code>> names, Code code)
{
    const auto found = std::ranges::find(names, code, &TName<Code>::code);
    return found != names.end() ? found->text : "";
}

template <class Code>
Code FindCode(std::span<const TName<Code>> names, std::string_view text)
{
    const auto found = std::ranges::find(names, text, &TName<Code>::text);
    return found != names.end() ? found->code : Code::Unknown;
}

std::string BuildPath(const TRCPPlusCommand& command)
{
    std::string path = Format("/rcp.xml?command=0x%04hx", command.command);
    path.append("&type=").append(CQVRCPPlusClient::TypeToText(command.type));
    path.append("&direction=").append(CQVRCPPlusClient::DirectionToText(command.direction));
    if (command.number != 0)
        path += "&num=" + FormatUInt16(command.number);
    if (!command.identifier.empty())
        path += "&idstring=" + command.identifier;
    if (!command.payload.empty())
        path += "&payload=" + command.payload;
    if (command.sessionId != 0)
        path += Format("&sessionid=0x%08x", command.sessionId);
    return path;
}

// A text that does not begin with "0x" leaves the field alone.
template <class Number>
void ReadHex(std::string_view text, Number& field)
{
    constexpr std::string_view kPrefix = "0x";
    uint64_t value = field;
    if (text.starts_with(kPrefix))
        std::from_chars(text.data() + kPrefix.size(), text.data() + text.size(), value, 16);
    field = static_cast<Number>(value);
}

void ReadEcho(const CQVXMLNode& root, TRCPPlusCommand& reply)
{
    if (const CQVXMLNode* command = root.FindNode("command"))
        ReadHex(command->GetNodeValue("hex"), reply.command);
    if (const CQVXMLNode* type = root.FindNode("type"))
        reply.type = CQVRCPPlusClient::TextToType(type->GetValue());
    if (const CQVXMLNode* direction = root.FindNode("direction"))
        reply.direction = CQVRCPPlusClient::TextToDirection(direction->GetValue());
    reply.number = ParseUInt16(root.GetNodeValue("num"));
    reply.identifier = root.GetNodeValue("idstring");
    reply.payload = TrimLeft(root.GetNodeValue("payload"), "0x");
    ReadHex(root.GetNodeValue("sessionid"), reply.sessionId);
}

void ReadResult(const CQVXMLNode& node, TRCPResult& result)
{
    if (const CQVXMLNode* error = node.FindNode("err"))
    {
        ReadHex(error->GetValue(), result.error);
        return;
    }
    ReadHex(node.GetNodeValue("hex"), result.value);
    result.text = node.GetNodeValue("str");
    result.error = TRCPResult::kSuccess;
}

void ReadAnswer(const CQVBuffer& response, TRCPPlusCommand& reply, TRCPResult& result)
{
    CQVXMLParser document;
    document.ParseFromFirstTag(CQVHTTPClient::GetBody(response));
    const CQVXMLNode* root = document.FindNode("rcp");
    if (!root || CQVHTTPClient::GetStatusCode(response) != kStatusOk)
        return;
    ReadEcho(*root, reply);
    if (const CQVXMLNode* node = root->FindNode("result"))
        ReadResult(*node, result);
}

} // namespace

void CQVRCPPlusClient::SetAddress(std::string_view host, uint16_t port, RCPMode mode)
{
    m_host = host;
    m_port = port;
    m_mode = mode;
}

void CQVRCPPlusClient::SetAuthentication(bool on, std::string_view user, std::string_view password)
{
    m_connection.SetAuthentication(on ? AuthScheme::Basic : AuthScheme::None, user, password);
}

bool CQVRCPPlusClient::SendCommand(const TRCPPlusCommand& command)
{
    m_response.Clear();
    m_connection.Disconnect();
    return m_mode == RCPMode::Http && m_connection.Connect(m_host, m_port, kConnectTimeoutMs) &&
           m_connection.SendGet(BuildPath(command));
}

bool CQVRCPPlusClient::ReadReply(TRCPPlusCommand& reply, TRCPResult& result, bool* progress)
{
    if (m_mode != RCPMode::Http)
        return false;
    reply.Clear();
    result = {};
    if (!m_connection.IsConnected() || !m_connection.ReadResponse(m_response, progress))
        return false;
    ReadAnswer(m_response, reply, result);
    return true;
}

bool CQVRCPPlusClient::WaitReply(TRCPPlusCommand& reply, TRCPResult& result, uint32_t timeoutMs)
{
    bool complete = false;
    const auto isSettled = [&] {
        const bool connectionEnded = !m_connection.IsConnected() || m_connection.HasError();
        complete = complete || ReadReply(reply, result);
        return complete || connectionEnded;
    };
    CQVThread::WaitUntil(GetWakeSource(), isSettled, timeoutMs);
    return complete;
}

std::string_view CQVRCPPlusClient::TypeToText(RCPType type)
{
    return FindText<RCPType>(kTypeNames, type);
}

RCPType CQVRCPPlusClient::TextToType(std::string_view text)
{
    return FindCode<RCPType>(kTypeNames, text);
}

std::string_view CQVRCPPlusClient::DirectionToText(RCPDirection direction)
{
    return FindText<RCPDirection>(kDirectionNames, direction);
}

RCPDirection CQVRCPPlusClient::TextToDirection(std::string_view text)
{
    return FindCode<RCPDirection>(kDirectionNames, text);
}
