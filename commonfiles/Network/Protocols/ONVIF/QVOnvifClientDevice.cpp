/*
 * Covers the device service: clock, capabilities, network interfaces, users, relays and restart.
 * Senders build the body and pass it to Post, and readers hand ReadReply an extractor that fills
 * the caller's records. Two readers also change the client itself: the clock reply sets the offset
 * used in later signatures, and the capabilities reply sets the paths for media and PTZ requests.
 * Tokens go back to the device as it wrote them, while user names and passwords are converted both
 * ways.
 */
#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

using namespace onvif;

namespace
{

constexpr size_t npos = std::string_view::npos;

// Serves both directions, from level to name and back. Other has no entry.
constexpr std::pair<OnvifUserLevel, std::string_view> kUserLevels[] = {{OnvifUserLevel::Administrator, "Administrator"},
                                                                       {OnvifUserLevel::Operator, "Operator"},
                                                                       {OnvifUserLevel::User, "User"},
                                                                       {OnvifUserLevel::Anonymous, "Anonymous"},
                                                                       {OnvifUserLevel::Extended, "Extended"}};

std::string_view GetLevelName(OnvifUserLevel wanted)
{
    for (const auto& [level, name] : kUserLevels)
    {
        if (level == wanted)
            return name;
    }
    // Other ends up here and is sent as "Anonymous". The recursion stops after one step only
    // because Anonymous is in the table; without that entry it would never end.
    return GetLevelName(OnvifUserLevel::Anonymous);
}

TOnvifUser ReadUser(const CQVXMLNode& node)
{
    TOnvifUser user{DecodeText(node.GetNodeValue("Username")), DecodeText(node.GetNodeValue("Password"))};
    // A level name that is not in the table leaves the user at Other.
    for (const auto& [level, name] : kUserLevels)
    {
        if (EqualsNoCase(node.GetNodeValue("UserLevel"), name))
            user.level = level;
    }
    return user;
}

std::optional<CQVTime> ReadDateTime(const CQVXMLNode* node)
{
    const auto field = [node](std::string_view name) { return ReadNumber(*node, name); };
    CQVTime time;
    // The node is tested before the first call of field, which dereferences it. A missing field
    // reads as 0, and SetDateTime decides whether the whole is a date.
    if (node && time.SetDateTime(field("Year"), field("Month"), field("Day"), field("Hour"), field("Minute"), field("Second")))
        return time;
    return std::nullopt;
}

// Only the path is kept: behind a router, the host and port that a device gives for itself do not reach it.
void ReadServicePath(const CQVXMLNode* service, std::string& path)
{
    const CQVXMLNode* address = service ? service->FindNode("XAddr") : nullptr;
    // A service that the reply does not name leaves the path as it was.
    if (!address)
        return;
    std::string_view url = Trim(address->GetValue());
    // The part up to "//" must go first, or the search for the first '/' would stop at the slashes
    // of the scheme instead of the one that begins the path.
    if (const size_t authority = url.find("//"); authority != npos)
        url.remove_prefix(authority + 2);
    if (const size_t slash = url.find('/'); slash != npos)
        url.remove_prefix(slash);
    path = url;
}

// For a name that ends another, as "DHCP" ends "FromDHCP".
const CQVXMLNode* FindWholeName(const CQVXMLNode& node, const std::string& name)
{
    // Tries the name without a prefix, then with the colon of one: ":DHCP" is found in "tt:DHCP"
    // but not in "tt:FromDHCP".
    const CQVXMLNode* bare = node.FindNodeExact(name);
    return bare ? bare : node.FindNode(":" + name);
}

void ReadIPv4(const CQVXMLNode& ipv4, TOnvifNetworkInterface& settings)
{
    const CQVXMLNode* dhcp = FindWholeName(ipv4, "DHCP");
    settings.ipv4Enabled = ReadFlagInAnyCase(ipv4, "Enabled");
    settings.dhcp = dhcp && EqualsNoCase(dhcp->GetValue(), "true");
    // The DHCP flag must be known by now, as it selects the block to read. If that block is
    // missing, the address stays empty and the prefix length 0.
    if (const CQVXMLNode* address = ipv4.FindNode(settings.dhcp ? "FromDHCP" : "Manual"))
    {
        settings.address = address->GetNodeValue("Address");
        settings.prefixLength = ReadNumber(*address, "PrefixLength");
    }
}

TOnvifNetworkInterface ReadNetworkInterface(const CQVXMLNode& node)
{
    TOnvifNetworkInterface settings;
    settings.token = node.GetAttribute("token");
    // Takes the first match from the node down. The ONVIF schema puts the interface's own Enabled
    // ahead of the one inside IPv4, which ReadIPv4 reads from its own node.
    settings.enabled = ReadFlagInAnyCase(node, "Enabled");
    if (const CQVXMLNode* info = FindWholeName(node, "Info"))
    {
        settings.name = info->GetNodeValue("Name");
        settings.hardwareAddress = info->GetNodeValue("HwAddress");
    }
    if (const CQVXMLNode* ipv4 = node.FindNode("IPv4"))
        ReadIPv4(*ipv4, settings);
    return settings;
}

TOnvifRelayOutput ReadRelayOutput(const CQVXMLNode& node)
{
    return {node.GetAttribute("token")};
}

} // namespace

bool CQVOnvifClient::PostToDevice(std::string_view operation, std::string_view content)
{
    // Signed whenever security is on, since TRequest signs by default.
    return Post({m_devicePath, kDeviceService, operation, content});
}

bool CQVOnvifClient::PostClockRequest(bool sign)
{
    return Post({.path = m_devicePath, .service = kDeviceService, .operation = "GetSystemDateAndTime", .sign = sign});
}

bool CQVOnvifClient::SendGetSystemDateAndTime()
{
    return PostClockRequest(false);
}

OnvifReply CQVOnvifClient::ReadGetSystemDateAndTime(CQVTime* utc, CQVTime* local)
{
    const OnvifReply reply = ReadReply([&](const CQVXMLNode& response) {
        const auto deviceUtc = ReadDateTime(response.FindNode("UTCDateTime"));
        const auto deviceLocal = ReadDateTime(response.FindNode("LocalDateTime"));
        // The difference is unsigned and may wrap: with our clock at 100 and the device's at 130
        // it is 2^64 - 30, and subtracting that from our time adds 30. Without a usable UTC time
        // it is 0, so signatures carry our own time.
        m_clockOffset = deviceUtc ? GetCurrentFileTime() - deviceUtc->GetFileTime() : 0;
        if (utc && deviceUtc)
            *utc = *deviceUtc;
        if (local && deviceLocal)
            *local = *deviceLocal;
        // A reply without any date is still a success; utc and local then keep their values.
        return true;
    });
    // Any failure of the unsigned request leads to one signed try. Post then sets m_requestSigned,
    // so a second failure is final. If the new request cannot be sent, the first failure stands.
    const bool askedAgain = reply == OnvifReply::Failure && m_securityOn && !m_requestSigned && PostClockRequest(true);
    // Pending tells the caller to go on reading, now for the second reply; Await does so by
    // itself.
    return askedAgain ? OnvifReply::Pending : reply;
}

bool CQVOnvifClient::SendGetCapabilities()
{
    // All categories, because the reader wants both the media and the PTZ address from one reply.
    return PostToDevice("GetCapabilities", Element("Category", "All"));
}

OnvifReply CQVOnvifClient::ReadGetCapabilities(TOnvifCapabilities& capabilities)
{
    return ReadReply([&](const CQVXMLNode& response) {
        const CQVXMLNode* media = response.FindNode("Media");
        // Without a media section every offer is false. The comparison is exact, unlike that of
        // ReadFlagInAnyCase.
        const auto offers = [media](std::string_view name) { return media && media->GetNodeValue(name) == "true"; };
        // Filled by position, so the order must follow the fields of TOnvifCapabilities. A search
        // for "RTP_TCP" cannot hit "RTP_RTSP_TCP", which does not contain it.
        capabilities = {ReadNumber(response, "InputConnectors"), ReadNumber(response, "RelayOutputs"), offers("RTPMulticast"),
                        offers("RTP_TCP"), offers("RTP_RTSP_TCP")};
        // Kept in the client for later requests, so this reply has to be read before media or PTZ
        // requests are sent.
        ReadServicePath(media, m_mediaPath);
        ReadServicePath(response.FindNode("PTZ"), m_ptzPath);
        return true;
    });
}

bool CQVOnvifClient::SendGetNetworkInterfaces()
{
    return PostToDevice("GetNetworkInterfaces");
}

OnvifReply CQVOnvifClient::ReadGetNetworkInterfaces(std::vector<TOnvifNetworkInterface>& interfaces, size_t capacity)
{
    // Despite the plural, each NetworkInterfaces element describes one interface. The list is
    // replaced as a whole on success and left alone otherwise.
    return ReadReply(IntoList(interfaces, "NetworkInterfaces", capacity, ReadNetworkInterface));
}

bool CQVOnvifClient::SendSetNetworkInterfaces(const TOnvifNetworkInterface& settings)
{
    const std::string address =
        Element("Address", EncodeText(settings.address)) + Element("PrefixLength", FormatInt32(settings.prefixLength));
    const std::string ipv4 = Element("Enabled", BoolText(settings.ipv4Enabled)) +
                             Element(settings.dhcp ? "FromDHCP" : "Manual", address) + Element("DHCP", BoolText(settings.dhcp));
    // Enabled and IPv4 each declare the schema namespace, and what is nested in IPv4 inherits it.
    // The elements around them stay in the namespace of the service, which Post declares on the
    // operation.
    const std::string state = SchemaElement("Enabled", BoolText(settings.enabled)) + SchemaElement("IPv4", ipv4);
    return PostToDevice("SetNetworkInterfaces",
                        TextElement("InterfaceToken", settings.token) + Element("NetworkInterface", state));
}

OnvifReply CQVOnvifClient::ReadSetNetworkInterfaces(bool& rebootNeeded)
{
    return ReadReply([&](const CQVXMLNode& response) {
        if (const CQVXMLNode* flag = response.FindNode("RebootNeeded"))
            rebootNeeded = EqualsNoCase(flag->GetValue(), "true");
        return true;
    });
}

bool CQVOnvifClient::SendSystemReboot()
{
    // Has no reader of its own; ReadResponse or AwaitResponse takes the reply.
    return PostToDevice("SystemReboot");
}

bool CQVOnvifClient::SendGetUsers()
{
    return PostToDevice("GetUsers");
}

OnvifReply CQVOnvifClient::ReadGetUsers(std::vector<TOnvifUser>& users, size_t capacity)
{
    // Only direct children are searched, so the Username inside each User is not taken for another
    // user.
    return ReadReply(IntoList(users, "User", capacity, ReadUser));
}

bool CQVOnvifClient::SendSetUser(const TOnvifUser& user)
{
    // Left out of the request, such a character would give the device a password that nobody can type.
    if (!CarriesInXml(ToUtf8(user.name)) || !CarriesInXml(ToUtf8(user.password)))
    {
        // Ends the earlier exchange as Post would, so that a read after this refusal cannot
        // deliver an old reply.
        m_connection.Disconnect();
        m_reply.Clear();
        m_fault = {LinkFault::Refusal, "a control character in the user name or password"};
        QV_WARNING("onvif", "%s:%d: a user whose name or password holds a control character is not sent", m_host.c_str(), m_port);
        return false;
    }
    return PostToDevice("SetUser", Element("User", SchemaElement("Username", EncodeText(user.name)) +
                                                       SchemaElement("Password", EncodeText(user.password)) +
                                                       SchemaElement("UserLevel", GetLevelName(user.level))));
}

bool CQVOnvifClient::SendGetRelayOutputs()
{
    // Posted to the device path with a body in the device namespace, while the action names the
    // device IO service. The empty braces stand for the content, to reach that field.
    return Post({m_devicePath, kDeviceService, "GetRelayOutputs", {}, kDeviceIOService});
}

OnvifReply CQVOnvifClient::ReadGetRelayOutputs(std::vector<TOnvifRelayOutput>& relays, size_t capacity)
{
    return ReadReply(IntoList(relays, "RelayOutputs", capacity, ReadRelayOutput));
}

bool CQVOnvifClient::SendSetRelayOutputState(std::string_view relayToken, bool active)
{
    const std::string content =
        TextElement("RelayOutputToken", relayToken) + Element("LogicalState", active ? "active" : "inactive");
    return Post({m_devicePath, kDeviceService, "SetRelayOutputState", content, kDeviceIOService});
}
