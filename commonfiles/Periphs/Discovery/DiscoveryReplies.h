// What the vendors' discovery queries are, and how their answers become found-device records (docs/discovery.md).
//
// Every reader is a function of one datagram, its sender and the adapter that heard it, with no socket in it, so that the tests
// and the fuzzer reach it directly. Only two keep a little state from one datagram to the next, as small objects that live for
// one probe. Positions follow the vendors' layouts: a byte past the end reads as 0, a text ends at the datagram's end at the
// latest, and a marker that is missing counts as position -1, from which derived positions are taken as they come.
//
// A probe and its readers run on one search thread; the filing rules and the Advantech reader take the result list's lock for
// their look-up and change, and nothing else.
#pragma once

#include "Network/QVSocketUDP.h"
#include "Periphs/Discovery/QVPeriphInstaller.h"
#include "System/Buffer/Bytes.h"

#include <array>
#include <functional>
#include <optional>

class CQVTimeout;

namespace discovery
{

using TPeriph = CQVPeriphInstaller::TPeriph;
using Results = CQVPeriphInstaller::Results;
using AdapterBytes = std::array<uint8_t, 4>;

struct TDatagram
{
    ByteSpan bytes;
    std::string_view sender;  // dotted
    std::string_view adapter; // dotted: the address of the adapter whose probe heard it
};

// A read-only view of a datagram with the vendors' reading rules.
class ReplyView
{
public:
    explicit ReplyView(ByteSpan bytes) : m_bytes(bytes) {}

    int64_t Size() const { return static_cast<int64_t>(m_bytes.size()); }
    uint8_t At(int64_t position) const;
    int64_t Find(std::string_view marker) const; // -1 when absent
    bool Holds(std::string_view marker) const { return Find(marker) >= 0; }
    bool StartsWith(std::string_view text) const;

    // From `from` up to the first of `terminators` (NUL when none is named), or the end.
    std::string Text(int64_t from, std::string_view terminators = {}) const;
    std::string Mac(int64_t from) const;     // six bytes, "00-40-8C-1A-02-FF"
    std::string Address(int64_t from) const; // four bytes, "192.168.0.90"
    int64_t SkipNuls(int64_t from) const;    // the first position at or after `from` that holds no NUL, or the end

private:
    ByteSpan m_bytes;
};

std::string FormatMac(ByteSpan sixBytes);
AdapterBytes ReadAdapterBytes(std::string_view adapterAddress); // the low 8 bits of each of the four numbers

using Reader = std::function<std::optional<TPeriph>(const TDatagram&)>;
using Filing = void (*)(Results&, TPeriph);
using QueryBuilder = std::vector<std::string> (*)(const AdapterBytes&);

// One vendor's UDP probe: where it listens, what it sends where, how it reads an answer and when it keeps one.
struct TProbeRow
{
    std::string_view name;
    CQVSocketUDP::Mode mode = CQVSocketUDP::Mode::Broadcast;
    std::string_view group = {}; // multicast only
    std::array<uint16_t, 2> receivePorts = {};
    uint16_t sendPort = 0;             // 0: sent from the first receiving socket
    std::string_view destination = {}; // empty: the broadcast address
    uint16_t destinationPort = 0;
    QueryBuilder buildQueries = nullptr; // null: a listener, which sends nothing
    Reader (*makeReader)(Results&) = nullptr;
    Filing file = nullptr;
};

enum class VendorProbe
{
    AvSearch,
    Acti,
    Eneo,
    Etrovision,
    Brickcom,
    FiberSenSys,
    Flir,
    Survision,
    ScreenRecorder,
    Canon,
    Bosch,
    VivotekDLink,
    Vivotek,
    DLink,
    SamsungA,
    SamsungB,
    PanasonicA,
    PanasonicB,
    Sony,
    Advantech,
    PlusTek,
    IQinVision,
    Hunt,
    Arecont,
    MdnsAxis,
    MdnsMobotix,
    Count
};

const TProbeRow& GetProbeRow(VendorProbe probe);
void RunProbe(const TProbeRow& row, const std::string& adapterAddress, Results& results, uint32_t budgetMs);

template <VendorProbe probe>
void ProbeOf(const std::string& adapterAddress, Results& results, uint32_t budgetMs)
{
    RunProbe(GetProbeRow(probe), adapterAddress, results, budgetMs);
}

// The readers that keep state. One lives for one probe.
class SurvisionReader
{
public:
    std::optional<TPeriph> Read(const TDatagram& datagram);

private:
    std::optional<TPeriph> m_pending; // from a short announcement, waiting for the long one of the same sender
};

class AdvantechReader
{
public:
    explicit AdvantechReader(Results& results) : m_results(results) {}
    std::optional<TPeriph> Read(const TDatagram& datagram); // a name record names a listed device, and gives nothing

private:
    Results& m_results;
};

// mDNS: the DNS reply reader with each maker's rules.
std::optional<TPeriph> ReadMdnsAxis(const TDatagram& datagram);
std::optional<TPeriph> ReadMdnsMobotix(const TDatagram& datagram);

// SSDP: the search answer, and the device description that its LOCATION names.
enum class SsdpVariant
{
    RootDevice,
    SecurityCamera,
    BasicDevice
};

struct TSsdpLocation
{
    std::string host; // dotted IPv4
    uint16_t port = 80;
    std::string path;
};

std::string BuildSsdpSearch(SsdpVariant variant);
std::optional<TSsdpLocation> ReadSsdpAnswer(ByteSpan datagram);
std::string BuildSsdpDescriptionRequest(SsdpVariant variant, const TSsdpLocation& location);
bool IsWholeDescription(std::string_view received);
// Over plain HTTP, for a second at most and no longer than the budget: what came until the description was whole, the connection
// ended or the time ran out.
std::string FetchSsdpDescription(SsdpVariant variant, const TSsdpLocation& location, const CQVTimeout& budget);
// The records that a description gives, with the rule that files each.
std::vector<std::pair<TPeriph, Filing>> ReadSsdpDescription(SsdpVariant variant, std::string_view description,
                                                            const TSsdpLocation& location, std::string_view adapter);
void ProbeSsdp(const std::string& adapterAddress, Results& results, uint32_t budgetMs, SsdpVariant variant);

} // namespace discovery
