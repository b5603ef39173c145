#include "Periphs/Discovery/DiscoveryReplies.h"

#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "System/Xml/QVXMLParser.h"

#include <algorithm>
#include <charconv>

namespace discovery
{

uint8_t ReplyView::At(int64_t position) const
{
    return position >= 0 && position < Size() ? m_bytes[static_cast<size_t>(position)] : 0;
}

int64_t ReplyView::Find(std::string_view marker) const
{
    const size_t found = AsText(m_bytes).find(marker);
    return found == std::string_view::npos ? -1 : static_cast<int64_t>(found);
}

bool ReplyView::StartsWith(std::string_view text) const
{
    return AsText(m_bytes).starts_with(text);
}

std::string ReplyView::Text(int64_t from, std::string_view terminators) const
{
    if (from < 0 || from >= Size())
        return {};
    const std::string_view rest = AsText(m_bytes).substr(static_cast<size_t>(from));
    const size_t end = terminators.empty() ? rest.find('\0') : rest.find_first_of(terminators);
    return std::string(rest.substr(0, end));
}

std::string ReplyView::Mac(int64_t from) const
{
    std::array<uint8_t, 6> bytes{};
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = At(from + static_cast<int64_t>(index));
    return FormatMac(bytes);
}

std::string ReplyView::Address(int64_t from) const
{
    std::string text;
    for (int64_t index = 0; index < 4; ++index)
        text += (index ? "." : "") + FormatUInt64(At(from + index));
    return text;
}

int64_t ReplyView::SkipNuls(int64_t from) const
{
    while (from < Size() && At(from) == 0)
        ++from;
    return from;
}

std::string FormatMac(ByteSpan sixBytes)
{
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t byte : sixBytes)
    {
        if (!text.empty())
            text += '-';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

AdapterBytes ReadAdapterBytes(std::string_view adapterAddress)
{
    AdapterBytes bytes{};
    const char* next = adapterAddress.data();
    const char* const end = next + adapterAddress.size();
    for (uint8_t& byte : bytes)
    {
        int number = 0;
        const auto [after, error] = std::from_chars(next, end, number);
        if (error != std::errc())
            break;
        byte = static_cast<uint8_t>(number);
        next = after < end && *after == '.' ? after + 1 : end;
    }
    return bytes;
}

namespace
{

using Mode = CQVSocketUDP::Mode;
using Queries = std::vector<std::string>;

std::string Bytes(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// "01 4C 7C": pairs of hexadecimal digits, each followed by a blank.
std::string FromHex(std::string_view pairs)
{
    std::string bytes;
    for (size_t at = 0; at + 2 <= pairs.size(); at += 3)
    {
        uint8_t byte = 0;
        std::from_chars(pairs.data() + at, pairs.data() + at + 2, byte, 16);
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

std::string Zeros(size_t count)
{
    return std::string(count, '\0');
}

std::string Of(const AdapterBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TPeriph Record(const TDatagram& datagram, BrandIndex brand)
{
    return {.BrandIndex = brand, .AdapterAddress = std::string(datagram.adapter)};
}

template <auto read>
Reader Plain(Results&)
{
    return read;
}

template <class State>
Reader WithState(Results& results)
{
    std::shared_ptr<State> state;
    if constexpr (std::is_constructible_v<State, Results&>)
        state = std::make_shared<State>(results);
    else
        state = std::make_shared<State>();
    return [state](const TDatagram& datagram) { return state->Read(datagram); };
}

template <Queries (*build)()>
Queries Fixed(const AdapterBytes&)
{
    return build();
}

// Digitus: AVTECH devices answer anything that reaches the port.

Queries AvSearchQuery()
{
    return {"AV_SEARCH" + Zeros(7) + "\x01" + Zeros(59)};
}

std::optional<TPeriph> ReadAvSearch(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    TPeriph device = Record(datagram, BrandIndex::AVTECH);
    device.Model = "AVTECH";
    device.IPAddress = datagram.sender;
    if (const int64_t marker = reply.Find("\x01"); marker >= 0)
        device.MacAddress = reply.Mac(marker + 2);
    return device;
}

// ACTi

constexpr int64_t kActiModelAt = 36;
constexpr int64_t kActiMacAt = 92;

Queries ActiQuery()
{
    return {"80503736"};
}

std::optional<TPeriph> ReadActi(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.StartsWith("ACTi"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::ACTi);
    device.Model = reply.Text(kActiModelAt);
    device.IPAddress = reply.Text(reply.SkipNuls(kActiModelAt + static_cast<int64_t>(device.Model.size())));
    device.MacAddress = ReplaceAll(reply.Text(kActiMacAt), ":", "-");
    return device;
}

// eneo

constexpr uint16_t kEneoLc7214 = 5768;

Queries EneoQuery()
{
    return {Bytes({0x55, 0xAA, 0x00, 0x00})};
}

std::optional<TPeriph> ReadEneo(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.StartsWith(Bytes({0x55, 0xAA, 0x00, 0x00})))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Eneo);
    const auto product = static_cast<uint16_t>(reply.At(4) | reply.At(5) << 8);
    device.Model = product == kEneoLc7214 ? "LC-7214" : "unknow";
    device.MacAddress = reply.Mac(6);
    device.IPAddress = reply.Address(20);
    return device;
}

// Etrovision, whose models that begin with "NG" are NG's.

constexpr int64_t kEncpModelLengthAt = 17;

Queries EtrovisionQuery()
{
    return {"ADCT" + Bytes({0x05, 0x0C, 0x00, 0x03, 0xFF, 0xE0, 0x00, 0x00})};
}

std::optional<TPeriph> ReadEtrovision(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.StartsWith("ENCP"))
        return std::nullopt;
    const int64_t length = reply.At(kEncpModelLengthAt);
    const int64_t available = std::clamp<int64_t>(reply.Size() - kEncpModelLengthAt - 1, 0, length);
    const std::string model(AsText(
        datagram.bytes.subspan(std::min<size_t>(kEncpModelLengthAt + 1, datagram.bytes.size()), static_cast<size_t>(available))));
    TPeriph device = Record(datagram, model.starts_with("NG") ? BrandIndex::NG : BrandIndex::Etrovision);
    device.MacAddress = reply.Mac(9);
    device.Model = model;
    device.IPAddress = datagram.sender;
    return device;
}

// Brickcom

constexpr int64_t kBrickcomReplySize = 448;

Queries BrickcomQuery(const AdapterBytes& adapter)
{
    // The third number twice at 48 is what the devices expect.
    const AdapterBytes repeated{adapter[0], adapter[1], adapter[2], adapter[2]};
    return {"WIPCF" + Zeros(11) + "\x6E" + Zeros(21) + "\x01" + Of(adapter) + Bytes({0xFF, 0xFF, 0xFF, 0x00}) + Zeros(1) +
            Of(repeated) + Bytes({0xD0, 0x43, 0xDE, 0xDE, 0xD0, 0x43, 0xDC, 0xDC}) + Zeros(5)};
}

std::optional<TPeriph> ReadBrickcom(const TDatagram& datagram)
{
    static constexpr std::string_view kAddressKey = "MyIP=";
    static constexpr std::string_view kMaker = "Brickcom Corporation";
    const ReplyView reply(datagram.bytes);
    const int64_t addressKey = reply.Find(kAddressKey);
    const int64_t maker = reply.Find(kMaker);
    if (reply.Size() != kBrickcomReplySize || !reply.Holds("Brickcom") || addressKey < 0 || maker < 0)
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Brickcom);
    const int64_t addressAt = addressKey + static_cast<int64_t>(kAddressKey.size());
    device.IPAddress = reply.Text(addressAt);
    device.MacAddress = MakeUpperLatin1(reply.Text(reply.SkipNuls(addressAt + static_cast<int64_t>(device.IPAddress.size()))));
    device.Model = reply.Text(reply.SkipNuls(maker + static_cast<int64_t>(kMaker.size())));
    return device;
}

// Fiber SenSys

Queries FiberSenSysQuery()
{
    return {Bytes({0x00, 0x00, 0x00, 0xF6})};
}

std::optional<TPeriph> ReadFiberSenSys(const TDatagram& datagram)
{
    constexpr int64_t kReplySize = 30;
    const ReplyView reply(datagram.bytes);
    if (reply.Size() != kReplySize)
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::FiberSenSys);
    device.IPAddress = datagram.sender;
    device.MacAddress = reply.Mac(24);
    device.Model = reply.Text(8).substr(0, 2);
    return device;
}

// FLIR announces itself; one of its models is NG's.

std::optional<TPeriph> ReadFlir(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.Holds("$LUVEO"))
        return std::nullopt;
    const int64_t comma = reply.Find(",");
    std::string model = comma < 0 ? std::string() : reply.Text(comma + 1, ",");
    const bool isNg = model == "flir612";
    TPeriph device = Record(datagram, isNg ? BrandIndex::NG : BrandIndex::FLIR);
    device.Model = isNg ? "NG-1500TH" : std::move(model);
    device.IPAddress = datagram.sender;
    return device;
}

// The screen recorder

Queries ScreenRecorderQuery()
{
    return {"FIND tovuscreenrecorder"};
}

std::string ValueAfter(const ReplyView& reply, std::string_view key, std::string_view terminators = {})
{
    const int64_t found = reply.Find(key);
    return found < 0 ? std::string() : reply.Text(found + static_cast<int64_t>(key.size()), terminators);
}

std::optional<TPeriph> ReadScreenRecorder(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.Holds("tovuscreenrecorder"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Tovu);
    device.Model = ValueAfter(reply, "name=");
    device.MacAddress = ValueAfter(reply, "mac=");
    device.IPAddress = ValueAfter(reply, "ip=");
    return device;
}

// Canon

Queries CanonQuery()
{
    return {"MV-SEARCH * HTTPU\r\nST: VB\r\nOPTION: HOSTNAME\r\n"};
}

std::optional<TPeriph> ReadCanon(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.Holds("HTTPU 200 OK"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Canon);
    device.Model = ValueAfter(reply, "SERVER: ", "/");
    device.IPAddress = datagram.sender;
    return device;
}

// Bosch answers in XML.

Queries BoschQuery()
{
    std::string query = Bytes({0x99, 0x39, 0xA4, 0x27});
    const uint32_t nonce = Random32();
    for (int shift = 0; shift < 32; shift += 8)
        query += static_cast<char>(nonce >> shift);
    return {query + Bytes({0x00, 0x00, 0x06, 0xDE})};
}

std::optional<TPeriph> ReadBosch(const TDatagram& datagram)
{
    constexpr size_t kShortest = 65;
    CQVXMLParser document;
    if (datagram.bytes.size() < kShortest || datagram.bytes[0] != '<' || !document.Parse(datagram.bytes))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Bosch);
    device.Model = document.GetNodeValue("friendlyName");
    device.MacAddress = MakeUpperLatin1(document.GetNodeValue("physAddress"));
    device.IPAddress = document.GetNodeValue("unitIPAddress");
    return device;
}

// Vivotek and D-Link share a protocol on port 10000, and tell their brand by a tag.

const std::string kVivotekKey = Bytes({0xEA, 0xC7, 0x59, 0x19});

Queries VivotekDLinkQuery()
{
    return {"\x01" + kVivotekKey};
}

Queries VivotekQuery()
{
    return {Bytes({0x01, 0x78, 0xD9, 0x77, 0x0B})};
}

void ReadPort10000Fields(const ReplyView& reply, TPeriph& device)
{
    constexpr int64_t kModelAt = 7;
    device.Model = reply.Text(kModelAt, std::string_view("-\0", 2));
    const int64_t marker = reply.Find(Bytes({0x02, 0x06}));
    device.MacAddress = reply.Mac(marker + 2);
    device.IPAddress = reply.Address(marker + 10);
}

std::optional<TPeriph> ReadVivotekDLink(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.StartsWith("\x02" + kVivotekKey))
        return std::nullopt;
    const bool vivotek = reply.Holds("VVTK");
    if (!vivotek && !reply.Holds("DLNK"))
        return std::nullopt;
    TPeriph device = Record(datagram, vivotek ? BrandIndex::Vivotek : BrandIndex::DLink);
    ReadPort10000Fields(reply, device);
    return device;
}

std::optional<TPeriph> ReadVivotek(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.Holds("VVTK"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Vivotek);
    ReadPort10000Fields(reply, device);
    return device;
}

Queries DLinkQuery()
{
    return {Bytes({0xFD, 0xFD, 0x03, 0x00, 0xA1, 0x00}) + std::string(6, '\xFF') + Zeros(6) + Bytes({0x01, 0x00, 0x00, 0x00})};
}

std::optional<TPeriph> ReadDLink(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.Holds("D-Link"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::DLink);
    const int64_t camera = reply.Find("DCS-");
    device.Model = reply.Text(camera >= 0 ? camera : reply.Find("DVS-"));
    device.MacAddress = reply.Mac(6);
    device.IPAddress = reply.Address(12);
    return device;
}

// Samsung and Panasonic replies are known by their length alone, and come from the device's address.

template <BrandIndex brand, int64_t size, int64_t modelAt>
std::optional<TPeriph> ReadBySize(const TDatagram& datagram, const std::function<std::string(const ReplyView&)>& readMac)
{
    const ReplyView reply(datagram.bytes);
    if (reply.Size() != size)
        return std::nullopt;
    TPeriph device = Record(datagram, brand);
    device.Model = reply.Text(modelAt);
    device.MacAddress = readMac(reply);
    device.IPAddress = datagram.sender;
    return device;
}

Queries SamsungAQuery()
{
    return {Bytes({164, 209, 96, 74, 190, 26, 248, 235, 1, 0})};
}

std::optional<TPeriph> ReadSamsungA(const TDatagram& datagram)
{
    return ReadBySize<BrandIndex::Samsung, 224, 44>(datagram, [](const ReplyView& reply) {
        const int64_t marker = reply.Find(Bytes({0x01, 0x40}));
        return marker < 0 ? std::string() : reply.Mac(marker + 2);
    });
}

// A fixed template, as the devices expect it to the byte.
Queries SamsungBQuery()
{
    return {FromHex("01 4C 7C 13 DC 92 CF 28 E6 A0 8D D5 79 54 92 0A "
                    "D4 C6 0E 00 0C 00 00 00 00 00 00 00 A8 A7 00 02 "
                    "64 F9 40 00 CD 00 BA DC 00 00 00 00 00 00 00 00 "
                    "64 F9 40 00 C8 00 18 00 7C EE 18 00 64 F9 40 00 "
                    "54 0D 3F 00 C8 00 18 00 91 6D 17 77 51 6D 17 77 "
                    "D3 5F 91 DA 0C 00 00 00 00 00 00 00 00 00 00 02 "
                    "70 A7 00 02 01 00 00 00 00 00 88 13 00 00 07 00 "
                    "0B 00 00 00 FF FF FF FF 88 13 10 27 2E 27 24 27 "
                    "1A 27 42 27 01 00 00 00 68 A7 00 02 C0 EE 18 00 "
                    "23 E0 B1 77 70 A7 00 02 11 01 00 00 01 00 00 00 "
                    "68 A7 00 02 D4 EE 18 00 00 00 00 00 10 8B 45 00 "
                    "60 0D 52 00 2C 8B 45 00 10 8B 45 00 F0 EE 18 00 "
                    "FD 91 41 00 2C 8B 45 00 00 00 00 00 04 8B 45 00 "
                    "01 00 00 00 1C EF 18 00 9B 97 41 00 BB 97 41 00 "
                    "A3 AF 93 DA 00 00 00 00 00 00 00 00 20 EF 18 00 "
                    "6C 67 40 00 40 EF 18 00 E8 03 00 00 70 FE 18 00 "
                    "F0 F7 18 00 6C EF ")};
}

std::optional<TPeriph> ReadSamsungB(const TDatagram& datagram)
{
    // The device writes its address as text, which is kept exactly as it came.
    return ReadBySize<BrandIndex::Samsung, 262, 109>(datagram, [](const ReplyView& reply) {
        std::string mac;
        for (int64_t position = 19; position < 36; ++position)
            mac += static_cast<char>(reply.At(position));
        return mac;
    });
}

Queries PanasonicAQuery(const AdapterBytes& adapter)
{
    return {Bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x0D}) + Zeros(4) + Bytes({0x00, 0x00, 0x1B, 0x11, 0xB4, 0x18, 0x54}) +
            Of(adapter) + Bytes({0x00, 0x01, 0x20, 0x11, 0x1E, 0x11, 0x23, 0x1F, 0x1E, 0x19, 0x13, 0x00, 0x00, 0x02}) +
            Zeros(12) + Bytes({0xFF, 0xFF, 0x06, 0x1E})};
}

Queries PanasonicBQuery(const AdapterBytes& adapter)
{
    static constexpr std::array<uint16_t, 31> kItems{0x1E, 0x20, 0x21, 0x22, 0x23, 0x25, 0x40, 0x44, 0x60, 0x61, 0x80,
                                                     0x81, 0x82, 0x83, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA6, 0xA7, 0xA8,
                                                     0xA9, 0xAA, 0xAD, 0xB0, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    std::string query =
        Bytes({0x00, 0x01, 0x00, 0x40, 0x00, 0x0D}) + Zeros(4) + Bytes({0x00, 0x00, 0x00, 0x1E, 0xC9, 0x31, 0x09, 0xFE}) +
        Of(adapter) + Bytes({0x00, 0x00, 0x20, 0x11, 0x1E, 0x11, 0x23, 0x1F, 0x1E, 0x19, 0x13}) + Zeros(15) + Bytes({0xFF, 0xF0});
    for (const uint16_t item : kItems)
        query += Bytes({static_cast<uint8_t>(item >> 8), static_cast<uint8_t>(item)});
    return {query + Bytes({0xFF, 0xFF, 0x18, 0x8A})};
}

std::optional<TPeriph> ReadPanasonicA(const TDatagram& datagram)
{
    return ReadBySize<BrandIndex::Panasonic, 228, 168>(datagram, [](const ReplyView& reply) { return reply.Mac(6); });
}

std::optional<TPeriph> ReadPanasonicB(const TDatagram& datagram)
{
    return ReadBySize<BrandIndex::Panasonic, 272, 194>(datagram, [](const ReplyView& reply) { return reply.Mac(6); });
}

// Sony: values after keys.

Queries SonyQuery()
{
    return {"\x02"
            "ENQ:allinfo\xFF\x03"};
}

std::optional<TPeriph> ReadSony(const TDatagram& datagram)
{
    static constexpr std::array<std::string_view, 3> kKeys{"MAC:", "IPADR:", "MODEL:"};
    const std::string_view kEnds("\xFF\0", 2);
    const ReplyView reply(datagram.bytes);
    if (std::ranges::none_of(kKeys, [&](std::string_view key) { return reply.Holds(key); }))
        return std::nullopt; // and so is our own query, looped back
    TPeriph device = Record(datagram, BrandIndex::Sony);
    device.MacAddress = MakeUpperLatin1(ValueAfter(reply, kKeys[0], kEnds));
    device.IPAddress = ValueAfter(reply, kKeys[1], kEnds);
    device.Model = ValueAfter(reply, kKeys[2], kEnds);
    return device;
}

// Advantech: a device record, and later a name record for it.

constexpr int64_t kAdvantechDeviceRecordSize = 92;

Queries AdvantechQueries()
{
    const std::string head = "MADA" + Bytes({0x00, 0x00, 0x00, 0x83, 0x01, 0x00, 0x50, 0x00});
    return {head + Bytes({0xB0, 0x23, 0x56}) + Zeros(38) + "\x10" + Zeros(6), head + Zeros(3) + Zeros(38) + "\x20" + Zeros(6)};
}

// PlusTek: type-length pairs.

Queries PlusTekQuery()
{
    return {"SQ610" + Bytes({0x20, 0x10}) + Zeros(16) + Bytes({0x10, 0x06}) + Zeros(6) + Bytes({0x21, 0x10}) + Zeros(16) +
            Bytes({0x11, 0x04}) + Zeros(4) + Bytes({0x12, 0x04}) + Zeros(4) + Bytes({0x13, 0x04}) + Zeros(4) +
            Bytes({0x14, 0x05}) + Zeros(5) + Bytes({0x1F, 0x04}) + Zeros(180)};
}

std::optional<TPeriph> ReadPlusTek(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.Holds("SQ610"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::PlusTek);
    const int64_t modelAt = reply.Find(Bytes({0x21, 0x10})) + 2;
    device.Model = reply.Text(modelAt);
    device.MacAddress = reply.Mac(modelAt + static_cast<int64_t>(device.Model.size()) + 6);
    device.IPAddress = reply.Address(reply.Find(Bytes({0x11, 0x04})) + 2);
    return device;
}

// IQinVision, Hunt and Arecont: fields at fixed places.

const std::string kIQinVisionHeader = Bytes({0x01, 0x04, 0x00, 0x00, 0x00, 0x00});

Queries IQinVisionQuery()
{
    return {Bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00})};
}

std::optional<TPeriph> ReadIQinVision(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.StartsWith(kIQinVisionHeader))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::IQinVision);
    device.Model = reply.Text(reply.Find("\t") + 1);
    device.MacAddress = reply.Mac(6);
    device.IPAddress = reply.Address(32);
    return device;
}

Queries HuntQuery()
{
    return {"PCEdit\x02" + Zeros(19) + "\x02" + Zeros(7) + "\x02" + Zeros(28) + "\x02" + Zeros(14)};
}

// Where the hardware address lies in a reply is not known, so the record keeps none and is told apart by address and brand.
std::optional<TPeriph> ReadHunt(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.Holds("IPCam"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Hunt);
    device.IPAddress = reply.Address(reply.Find("eth") + 4);
    device.Model = reply.Text(reply.Find("gw") + 7);
    if (device.IPAddress == "0.0.0.0")
        return std::nullopt;
    return device;
}

Queries ArecontQuery()
{
    return {"Arecont_Vision-AV2000\x01"};
}

std::optional<TPeriph> ReadArecont(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.StartsWith("Arecont"))
        return std::nullopt;
    TPeriph device = Record(datagram, BrandIndex::Arecont);
    device.Model = "ARECONT";
    device.MacAddress = reply.Mac(22);
    device.IPAddress = reply.Address(28);
    return device;
}

// mDNS: one question for the service type that the maker announces.

Queries MdnsQuery(std::initializer_list<std::string_view> labels)
{
    std::string query = Zeros(4) + Bytes({0x00, 0x01}) + Zeros(6);
    for (const std::string_view label : labels)
        query += static_cast<char>(label.size()) + std::string(label);
    return {query + Zeros(1) + Bytes({0x00, 0x0C, 0x00, 0x01})};
}

Queries MdnsAxisQuery()
{
    return MdnsQuery({"_axis-video", "_tcp", "local"});
}

Queries MdnsMobotixQuery()
{
    return MdnsQuery({"_http", "_tcp", "local"});
}

constexpr std::string_view kMdnsGroup = "224.0.0.251";
constexpr uint16_t kMdnsPort = 5353;

using I = CQVPeriphInstaller;

const std::array<TProbeRow, static_cast<size_t>(VendorProbe::Count)> kProbes{{
    {"AV_SEARCH", Mode::Broadcast, {}, {3332}, 4144, {}, 7777, Fixed<AvSearchQuery>, Plain<ReadAvSearch>, I::AddAlways},
    {"ACTi", Mode::Broadcast, {}, {6005, 6006}, 1734, {}, 6005, Fixed<ActiQuery>, Plain<ReadActi>, I::AddIfNew},
    {"eneo", Mode::Broadcast, {}, {3783}, 0, {}, 8992, Fixed<EneoQuery>, Plain<ReadEneo>, I::AddIfNew},
    {"Etrovision", Mode::Broadcast, {}, {32153}, 0, {}, 32154, Fixed<EtrovisionQuery>, Plain<ReadEtrovision>, I::AddAlways},
    {"Brickcom", Mode::Multicast, "234.2.2.9", {14675}, 0, "234.2.2.9", 14675, BrickcomQuery, Plain<ReadBrickcom>, I::AddIfNew},
    {"Fiber SenSys",
     Mode::Broadcast,
     {},
     {30718},
     0,
     {},
     30718,
     Fixed<FiberSenSysQuery>,
     Plain<ReadFiberSenSys>,
     I::AddIfNewAddress},
    {"FLIR", Mode::Broadcast, {}, {1005}, 0, {}, 0, nullptr, Plain<ReadFlir>, I::AddIfNewAddressAndBrand},
    {"SURVISION", Mode::Broadcast, {}, {22022}, 0, {}, 0, nullptr, WithState<SurvisionReader>, I::AddIfNewAddressAndBrand},
    {"screen recorder",
     Mode::Broadcast,
     {},
     {7000},
     0,
     {},
     7001,
     Fixed<ScreenRecorderQuery>,
     Plain<ReadScreenRecorder>,
     I::AddIfNew},
    {"Canon", Mode::Broadcast, {}, {52221}, 0, {}, 52220, Fixed<CanonQuery>, Plain<ReadCanon>, I::AddAlways},
    {"Bosch", Mode::Broadcast, {}, {1758}, 0, {}, 1757, Fixed<BoschQuery>, Plain<ReadBosch>, I::AddIfNew},
    {"Vivotek and D-Link",
     Mode::Broadcast,
     {},
     {4446},
     0,
     {},
     10000,
     Fixed<VivotekDLinkQuery>,
     Plain<ReadVivotekDLink>,
     I::AddIfNew},
    {"Vivotek", Mode::Broadcast, {}, {6190}, 0, {}, 10000, Fixed<VivotekQuery>, Plain<ReadVivotek>, I::AddIfNew},
    {"D-Link", Mode::Broadcast, {}, {1812}, 0, {}, 62976, Fixed<DLinkQuery>, Plain<ReadDLink>, I::AddIfNewCompletingModel},
    {"Samsung A", Mode::Broadcast, {}, {40000}, 0, {}, 40001, Fixed<SamsungAQuery>, Plain<ReadSamsungA>, I::AddIfNew},
    {"Samsung B", Mode::Broadcast, {}, {7711}, 0, {}, 7701, Fixed<SamsungBQuery>, Plain<ReadSamsungB>, I::AddIfNew},
    {"Panasonic A", Mode::Broadcast, {}, {10669}, 0, {}, 10670, PanasonicAQuery, Plain<ReadPanasonicA>, I::AddIfNew},
    {"Panasonic B", Mode::Broadcast, {}, {10669}, 0, {}, 10670, PanasonicBQuery, Plain<ReadPanasonicB>, I::AddIfNew},
    {"Sony", Mode::Broadcast, {}, {2862}, 0, {}, 2380, Fixed<SonyQuery>, Plain<ReadSony>, I::AddIfNew},
    {"Advantech", Mode::Broadcast, {}, {3105}, 0, {}, 5048, Fixed<AdvantechQueries>, WithState<AdvantechReader>, I::AddIfNew},
    {"PlusTek", Mode::Broadcast, {}, {3566}, 0, {}, 4000, Fixed<PlusTekQuery>, Plain<ReadPlusTek>, I::AddIfNew},
    {"IQinVision", Mode::Broadcast, {}, {43283}, 43282, {}, 43282, Fixed<IQinVisionQuery>, Plain<ReadIQinVision>, I::AddAlways},
    {"Hunt", Mode::Broadcast, {}, {4022}, 2322, {}, 4022, Fixed<HuntQuery>, Plain<ReadHunt>, I::AddIfNew},
    {"Arecont", Mode::Broadcast, {}, {4135}, 0, {}, 69, Fixed<ArecontQuery>, Plain<ReadArecont>, I::AddIfNew},
    {"mDNS AXIS",
     Mode::MulticastGroup,
     kMdnsGroup,
     {kMdnsPort},
     0,
     kMdnsGroup,
     kMdnsPort,
     Fixed<MdnsAxisQuery>,
     Plain<ReadMdnsAxis>,
     I::AddIfNew},
    {"mDNS MOBOTIX",
     Mode::MulticastGroup,
     kMdnsGroup,
     {kMdnsPort},
     0,
     kMdnsGroup,
     kMdnsPort,
     Fixed<MdnsMobotixQuery>,
     Plain<ReadMdnsMobotix>,
     I::AddIfNewAddressAndBrand},
}};

} // namespace

const TProbeRow& GetProbeRow(VendorProbe probe)
{
    return kProbes[static_cast<size_t>(probe)];
}

std::optional<TPeriph> SurvisionReader::Read(const TDatagram& datagram)
{
    constexpr int64_t kAnnouncementSize = 40;
    constexpr int64_t kDescriptionSize = 448;
    constexpr size_t kLongestModel = 32;
    const ReplyView reply(datagram.bytes);
    if (reply.Size() == kAnnouncementSize)
    {
        m_pending = Record(datagram, BrandIndex::Survision);
        m_pending->IPAddress = datagram.sender;
        m_pending->MacAddress = reply.Mac(2);
    }
    if (reply.Size() != kDescriptionSize || !m_pending || m_pending->IPAddress != datagram.sender)
        return std::nullopt;
    m_pending->Model = reply.Text(4, std::string_view("_\0", 2)).substr(0, kLongestModel);
    return std::exchange(m_pending, std::nullopt);
}

std::optional<TPeriph> AdvantechReader::Read(const TDatagram& datagram)
{
    const ReplyView reply(datagram.bytes);
    if (!reply.StartsWith("MADA"))
        return std::nullopt;
    constexpr int64_t kMacAt = 13;
    if (reply.Size() == kAdvantechDeviceRecordSize)
    {
        TPeriph device = Record(datagram, BrandIndex::Advantech);
        device.MacAddress = reply.Mac(kMacAt);
        device.IPAddress = reply.Address(80);
        return device;
    }
    CQVPeriphInstaller::SetModelOfMac(m_results, reply.Mac(kMacAt), reply.Text(reply.Find(Bytes({0x00, 0x18})) + 2));
    return std::nullopt;
}

} // namespace discovery
