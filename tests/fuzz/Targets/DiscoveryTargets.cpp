#include "fuzz/Targets/Targets.h"
#include "support/Discovery/DiscoveryCaptures.h"

namespace fuzz
{
namespace
{

using discovery::VendorProbe;

constexpr size_t kProbeCount = static_cast<size_t>(VendorProbe::Count);
constexpr int kMostKept = 1000; // records filed before the list starts again

// One reader of each probe for the whole run, so that those with state see datagrams one after the other, and the rules that
// file what they give.
class ReplyRig
{
public:
    ReplyRig()
    {
        for (size_t probe = 0; probe < kProbeCount; ++probe)
            m_readers.push_back(discovery::GetProbeRow(static_cast<VendorProbe>(probe)).makeReader(m_results));
    }

    void Read(VendorProbe probe, ByteSpan datagram)
    {
        if (m_results.GetSize() > kMostKept)
            m_results.DeleteAll();
        std::optional<CQVPeriphInstaller::TPeriph> device =
            m_readers[static_cast<size_t>(probe)]({datagram, "10.1.0.7", test::kCaptureAdapter});
        if (device)
        {
            Require(device->AdapterAddress == test::kCaptureAdapter, "a record names the adapter that heard it");
            discovery::GetProbeRow(probe).file(m_results, std::move(*device));
        }
    }

    void ReadSsdp(ByteSpan input)
    {
        if (const auto location = discovery::ReadSsdpAnswer(input))
        {
            Require(location->port != 0 && platform::ParseAddress(location->host).has_value(), "a location to fetch");
            Require(location->path.find_first_of("\r\n") == std::string::npos, "a path without line breaks");
            discovery::BuildSsdpDescriptionRequest(discovery::SsdpVariant::RootDevice, *location);
        }
        const discovery::TSsdpLocation location{"10.1.0.9", 80, "/"};
        for (const auto variant :
             {discovery::SsdpVariant::RootDevice, discovery::SsdpVariant::SecurityCamera, discovery::SsdpVariant::BasicDevice})
            for (auto& [device, file] : discovery::ReadSsdpDescription(variant, AsText(input), location, "10.1.0.1"))
                file(m_results, std::move(device));
    }

private:
    CQVPeriphInstaller::Results m_results;
    std::vector<discovery::Reader> m_readers;
};

// The first byte chooses the reader: a probe, or past them the SSDP answer and description readers.
class DiscoveryRig : public ReplyRig
{
public:
    void Run(ByteSpan input)
    {
        if (input.empty())
            return;
        const size_t choice = input[0] % (kProbeCount + 1);
        const ByteSpan datagram = input.subspan(1);
        if (choice == kProbeCount)
            ReadSsdp(datagram);
        else
            Read(static_cast<VendorProbe>(choice), datagram);
    }
};

class DnsRig : public ReplyRig
{
public:
    void Run(ByteSpan input)
    {
        Read(VendorProbe::MdnsAxis, input);
        Read(VendorProbe::MdnsMobotix, input);
    }
};

bool IsMdns(const test::TCapture& capture)
{
    return capture.probe == VendorProbe::MdnsAxis || capture.probe == VendorProbe::MdnsMobotix;
}

Seeds DnsSeeds()
{
    Seeds seeds;
    for (const test::TCapture& capture : test::GetDiscoveryCaptures())
        if (IsMdns(capture))
            seeds.push_back(capture.bytes);
    return seeds;
}

Seeds DiscoverySeeds()
{
    Seeds seeds;
    for (const test::TCapture& capture : test::GetDiscoveryCaptures())
        seeds.push_back(static_cast<char>(capture.probe) + capture.bytes);
    const char ssdp = static_cast<char>(kProbeCount);
    seeds.push_back(ssdp + std::string("HTTP/1.1 200 OK\r\nLOCATION: http://10.1.0.9:8080/d.xml\r\nST: upnp:rootdevice\r\n\r\n"));
    seeds.push_back(ssdp + std::string("HTTP/1.1 200 OK\r\n\r\n<root><device><manufacturer>Zavio</manufacturer><modelNumber>F"
                                       "</modelNumber><UDN>uuid:Upnp-SecurityCamera-1_0-169.254.1.2:a</UDN>"
                                       "<manufacturer>Pelco</manufacturer><MAC>00:04:7d:01:02:03</MAC></device></root>"));
    return seeds;
}

} // namespace

std::vector<Target> GetDiscoveryTargets()
{
    return {{"dns_replies", WithRig<DnsRig>, DnsSeeds}, {"discovery_replies", WithRig<DiscoveryRig>, DiscoverySeeds}};
}

} // namespace fuzz
