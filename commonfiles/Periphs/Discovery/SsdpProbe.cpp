// The UPnP search: one M-SEARCH, then the device description that each answer points to, fetched one after the other.
//
// A description is fetched only from a dotted IPv4 address over plain HTTP, so that no name look-up can stall the probe, and each
// gets at most a second, so that a device that never answers cannot hide the others.
#include "Periphs/Discovery/DiscoveryReplies.h"

#include "System/QVTimeout.h"
#include "System/Text/Format.h"
#include "System/Text/QVUri.h"
#include "System/Text/Text.h"

#include <algorithm>

namespace discovery
{

namespace
{

constexpr std::string_view kSearchGroup = "239.255.255.250";
constexpr uint16_t kSearchPort = 1900;
constexpr std::string_view kMembershipGroup = "224.0.0.22";
constexpr uint32_t kDescriptionWaitMs = 1000;
constexpr size_t kLongestDescription = 64 * 1024;

struct TVariant
{
    std::string_view searchTarget;
    std::string_view requestPrefix;
};

// The basic-device search asks for its description with a path that begins with two slashes, which its devices accept.
constexpr std::array<TVariant, 3> kVariants{{{"upnp:rootdevice", "GET "},
                                             {"urn:schemas-upnp-org:device:DigitalSecurityCamera:1", "GET "},
                                             {"urn:schemas-upnp-org:device:Basic:1", "GET /"}}};

const TVariant& Of(SsdpVariant variant)
{
    return kVariants[static_cast<size_t>(variant)];
}

std::string Between(std::string_view text, std::string_view open, std::string_view close)
{
    const size_t start = text.find(open);
    if (start == std::string_view::npos)
        return {};
    const size_t from = start + open.size();
    const size_t end = text.find(close, from);
    return end == std::string_view::npos ? std::string() : std::string(text.substr(from, end - from));
}

// Found at a position after the first character, as the devices' texts always have it.
bool HoldsPastStart(std::string_view text, std::string_view sought)
{
    const size_t found = text.find(sought);
    return found != std::string_view::npos && found > 0;
}

std::string ReadLinkLocalAddress(std::string_view description)
{
    static constexpr std::string_view kUdn = "<UDN>uuid:Upnp-SecurityCamera-1_0-";
    if (!Contains(description, "169.254") || !HoldsPastStart(description, kUdn))
        return {};
    const size_t from = description.find(kUdn) + kUdn.size();
    const size_t end = description.find(':', from);
    return end == std::string_view::npos ? std::string() : std::string(description.substr(from, end - from));
}

bool Made(std::string_view description, std::string_view maker)
{
    return Contains(description, "<manufacturer>" + std::string(maker) + "</manufacturer>");
}

} // namespace

std::string BuildSsdpSearch(SsdpVariant variant)
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST: " + std::string(Of(variant).searchTarget) +
           "\r\nMAN: \"ssdp:discover\"\r\nMX: 3\r\n\r\n";
}

std::optional<TSsdpLocation> ReadSsdpAnswer(ByteSpan datagram)
{
    static constexpr std::string_view kLocation = "LOCATION: ";
    const std::string_view text = AsTextUpToNul(datagram);
    if (!HoldsPastStart(text, "LOCATION:") || !Contains(text, kLocation))
        return std::nullopt;
    const std::string_view rest = text.substr(text.find(kLocation) + kLocation.size());
    const std::string_view value = rest.substr(0, rest.find_first_of("\r\n"));
    if (!value.starts_with("http://"))
        return std::nullopt;
    const CQVUri url(value);
    if (url.port == 0 || !url.user.empty() || !platform::ParseAddress(url.host))
        return std::nullopt;
    return TSsdpLocation{url.host, url.port, url.path};
}

std::string BuildSsdpDescriptionRequest(SsdpVariant variant, const TSsdpLocation& location)
{
    return std::string(Of(variant).requestPrefix) + location.path + " HTTP/1.1\r\nHost: " + location.host + ":" +
           FormatUInt64(location.port) + "\r\nConnection: Keep-Alive\r\nControl: no-cache\r\n\r\n";
}

bool IsWholeDescription(std::string_view received)
{
    return HoldsPastStart(received, "</device>");
}

std::string FetchSsdpDescription(SsdpVariant variant, const TSsdpLocation& location, const CQVTimeout& budget)
{
    CQVSocket connection;
    if (!connection.Create() || !connection.Connect(location.port, location.host, kDescriptionWaitMs) ||
        !connection.SendText(BuildSsdpDescriptionRequest(variant, location)))
        return {};
    CQVBuffer received;
    // The end is asked before the bytes are taken, or the last of them could come, and the end behind them, in between.
    const auto settled = [&] {
        const bool ended = !connection.IsConnected();
        connection.AppendAvailable(received);
        return IsWholeDescription(received.GetText()) || received.GetSize() >= kLongestDescription || ended;
    };
    CQVThread::WaitUntil(connection.GetWakeSource(), settled, std::min(kDescriptionWaitMs, budget.GetRemaining()));
    return std::string(UpToNul(received.GetText().substr(0, kLongestDescription)));
}

std::vector<std::pair<TPeriph, Filing>> ReadSsdpDescription(SsdpVariant variant, std::string_view description,
                                                            const TSsdpLocation& location, std::string_view adapter)
{
    std::vector<std::pair<TPeriph, Filing>> found;
    if (!IsWholeDescription(description))
        return found;
    const auto record = [&](BrandIndex brand) {
        return TPeriph{.BrandIndex = brand,
                       .Model = Between(description, "<modelNumber>", "</modelNumber>"),
                       .IPAddress = location.host,
                       .AdapterAddress = std::string(adapter)};
    };
    switch (variant)
    {
    case SsdpVariant::RootDevice:
        if (Made(description, "Zavio"))
        {
            TPeriph device = record(BrandIndex::Zavio);
            device.LinkLocalAddress = ReadLinkLocalAddress(description);
            found.emplace_back(std::move(device), CQVPeriphInstaller::AddAlways);
        }
        if (Made(description, "HIKVISION"))
            found.emplace_back(record(BrandIndex::HIKVision), CQVPeriphInstaller::AddAlways);
        break;
    case SsdpVariant::SecurityCamera:
        if (!Made(description, "Zavio") && !Made(description, "ACTi Corporation"))
        {
            TPeriph device = record(BrandIndex::NG);
            device.LinkLocalAddress = ReadLinkLocalAddress(description);
            if (device.Model.starts_with("NG"))
                found.emplace_back(std::move(device), CQVPeriphInstaller::AddIfNewAddressAndBrand);
        }
        break;
    case SsdpVariant::BasicDevice:
        if (Made(description, "Pelco"))
        {
            TPeriph device = record(BrandIndex::Pelco);
            device.MacAddress = ReplaceAll(Between(description, "<MAC>", "</MAC>"), ":", "-");
            found.emplace_back(std::move(device), CQVPeriphInstaller::AddIfNew);
        }
        break;
    }
    return found;
}

void ProbeSsdp(const std::string& adapterAddress, Results& results, uint32_t budgetMs, SsdpVariant variant)
{
    const CQVTimeout budget(budgetMs);
    CQVSocketUDP search;
    if (search.Create(CQVSocketUDP::Mode::Multicast, 0, kMembershipGroup, adapterAddress))
        search.SendTo(AsBytes(BuildSsdpSearch(variant)), kSearchPort, kSearchGroup);

    CQVBuffer datagram;
    while (!budget.IsExpired() && search.WaitForDatagram(budget.GetRemaining()))
        while (search.PopDatagram(datagram))
            if (const std::optional<TSsdpLocation> location = ReadSsdpAnswer(datagram))
                for (auto& [device, file] :
                     ReadSsdpDescription(variant, FetchSsdpDescription(variant, *location, budget), *location, adapterAddress))
                    file(results, std::move(device));
}

} // namespace discovery
