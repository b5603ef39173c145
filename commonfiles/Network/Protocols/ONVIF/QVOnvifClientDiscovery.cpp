#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "System/Random.h"
#include "System/Text/Text.h"

using namespace onvif;

namespace
{

constexpr std::string_view kGroup = "239.255.255.250";
constexpr uint16_t kGroupPort = 3702;
constexpr uint16_t kLocalPort = 50590;
constexpr uint16_t kAnyPort = 0;
constexpr std::array kProbedTypes{"dn:NetworkVideoTransmitter", "dn:NetworkVideoDisplay", "dn:Device"};

std::string BuildProbe(std::string_view type)
{
    const std::string lines[] = {"<SOAP-ENV:Envelope" + Attribute("xmlns:SOAP-ENV", kSoapEnvelope) +
                                     Attribute("xmlns:xsi", kXmlSchemaInstance) + Attribute("xmlns:a", kAddressing) +
                                     Attribute("xmlns:d", kDiscovery) + Attribute("xmlns:dn", kNetworkService) + ">",
                                 "<SOAP-ENV:Header>",
                                 Element("a:Action", std::string(kDiscovery).append("/Probe")),
                                 Element("a:MessageID", "urn:uuid:" + NewGuidText()),
                                 Element("a:To", kDiscoveryTarget),
                                 "</SOAP-ENV:Header>",
                                 "<SOAP-ENV:Body>",
                                 "<d:Probe>",
                                 Element("d:Types", type),
                                 Element("d:Scopes", ""),
                                 "</d:Probe>",
                                 "</SOAP-ENV:Body>",
                                 "</SOAP-ENV:Envelope>"};
    return JoinStrings(lines, "\r\n") + "\r\n";
}

std::string FindScope(std::string_view scopes, std::string_view prefix)
{
    std::string value;
    ExtractValueAfterKey(scopes, prefix, value, 0, "", " ");
    return value;
}

std::string NameFromScopes(std::string_view scopes)
{
    const std::string hardware = FindScope(scopes, kHardwareScope);
    const std::string name = ReplaceAll(FindScope(scopes, kNameScope), "%20", " ");
    return Contains(name, hardware) ? name : name + " " + hardware;
}

} // namespace

bool CQVOnvifClient::SendProbe(std::string_view localAddress)
{
    m_discovery.Close();
    m_discovery.UseMediaCapacity(); // every camera of a site answers at once, and up to three times

    // The usual port lies in the range that the system hands out, so another program may hold it.
    const auto open = [&](uint16_t port) {
        return m_discovery.Create(CQVSocketUDP::Mode::Multicast, port, kGroup, localAddress);
    };
    if (!open(kLocalPort) && !open(kAnyPort))
        return false;
    for (const char* type : kProbedTypes)
        m_discovery.SendTo(AsBytes(BuildProbe(type)), kGroupPort, kGroup);
    return true;
}

std::optional<TOnvifProbeMatch> CQVOnvifClient::ReadProbeMatches()
{
    TOnvifProbeMatch match;
    CQVBuffer datagram;
    if (!m_discovery.PopDatagram(datagram, &match.address))
        return std::nullopt;

    CQVXMLParser document;
    document.ParseFromFirstTag(datagram.GetText());
    const CQVXMLNode* addresses = document.FindNode("XAddrs");
    match.name = NameFromScopes(document.GetNodeValue("Scopes"));
    match.serviceAddresses = addresses ? addresses->GetValue() : m_devicePath;
    return match;
}
