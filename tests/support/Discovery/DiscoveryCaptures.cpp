/*
 * Builds, byte by byte, answers to discovery probes and pairs each with the devices expected from
 * it. Blob lays out binary replies by position, while DnsMessage collects mDNS entries and writes
 * its header last, when the counts are known. The small reply helpers take the feature under test
 * as a parameter, so a refused reply can differ from an accepted one in that feature alone.
 * GetSimulatedDeviceRows stands apart: it lists expected devices as lines of text made by
 * DeviceRow.
 */
#include "support/Discovery/DiscoveryCaptures.h"

#include "System/Buffer/ByteIO.h"
#include "platform/Socket.h"

namespace test
{

// Writes over whatever is at `position` and remembers where the bytes end. Calls may come in any
// order, as the buffer grows when needed and never shrinks: At(36, "KCM") on an empty Blob gives
// 36 zeros and 3 letters, while a later At(6, ...) changes only bytes in the middle.
Blob& Blob::At(size_t position, std::string_view bytes)
{
    // replace throws when `position` lies beyond the end, so the gap has to be filled with zeros
    // first.
    if (m_bytes.size() < position + bytes.size())
        m_bytes.resize(position + bytes.size(), '\0');
    m_bytes.replace(position, bytes.size(), bytes);
    m_next = position + bytes.size();
    return *this;
}

// Zero bytes are kept, which a string made from a plain literal would lose from the first one on.
std::string Raw(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Encodes a DNS name: a length byte before each label, then a zero byte, so {"axiscam", "local"}
// takes 8 + 6 + 1 = 15 bytes. With `pointerAfter` the name ends in the compression pointer C0 0C
// instead, which continues at offset 12. That is the first byte after the header, where the name
// of the first entry starts. A label may have at most 63 bytes, since the two top bits of the
// length mark a pointer.
std::string DnsMessage::Name(std::initializer_list<std::string_view> labels, bool pointerAfter)
{
    std::string name;
    for (const std::string_view label : labels)
        name += static_cast<char>(label.size()) + std::string(label);
    return name + (pointerAfter ? Raw({0xC0, 0x0C}) : std::string(1, '\0'));
}

// Appends a question of class 1, Internet, with the type in big-endian order. It raises only
// m_entries; m_questions has to count the question as well, or the header reports it as an answer.
// Questions must come before records, as a DNS message has them in that order.
DnsMessage& DnsMessage::Question(const std::string& name, uint16_t type)
{
    m_body += name + Raw({static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0x00, 0x01});
    ++m_entries;
    return *this;
}

DnsMessage& DnsMessage::Record(const std::string& name, uint16_t type, const std::string& data, uint16_t dnsClass)
{
    CQVBuffer fields;
    // The fixed fields of a record in wire order: type, class, a time to live of 120 seconds and
    // the length of the data. The length has 16 bits, so `data` must stay below 65536 bytes.
    ByteWriter(fields, std::endian::big).U16(type).U16(dnsClass).U32(120).U16(static_cast<uint16_t>(data.size()));
    m_body += name + std::string(fields.GetText()) + data;
    ++m_entries;
    return *this;
}

DnsMessage& DnsMessage::A(std::string_view address)
{
    std::string bytes;
    for (const uint32_t value = platform::ParseAddress(address).value_or(0); const int shift : {24, 16, 8, 0})
        bytes += static_cast<char>(value >> shift);
    return Record(Name({"axiscam", "local"}), 1, bytes);
}

DnsMessage& DnsMessage::Txt(std::initializer_list<std::string_view> strings)
{
    std::string data;
    // Each string gets one length byte, so "a=1" becomes 03 61 3D 31, and a string may have at
    // most 255 bytes.
    for (const std::string_view text : strings)
        data += static_cast<char>(text.size()) + std::string(text);
    return Record(Name({"cam", "_http", "_tcp", "local"}), 16, data);
}

// Replaces the derived counts in the header and leaves the entries alone, so a message can claim
// more or fewer entries than it holds.
DnsMessage& DnsMessage::Counts(uint16_t questions, uint16_t answers, uint16_t authorities, uint16_t additionals)
{
    m_counts = std::array<uint16_t, 4>{questions, answers, authorities, additionals};
    return *this;
}

DnsMessage::operator std::string() const
{
    // Without Counts, whatever is not a question counts as an answer: two A records and one TXT
    // give 0, 3, 0, 0. With one question counted and one A record, the result is 1, 1, 0, 0.
    const std::array<uint16_t, 4> counts =
        m_counts.value_or(std::array<uint16_t, 4>{m_questions, static_cast<uint16_t>(m_entries - m_questions), 0, 0});
    CQVBuffer header;
    ByteWriter writer(header, std::endian::big);
    // The id is 0, as usual in mDNS, and 0x8400 marks an authoritative response. Together with the
    // four counts this makes the 12 bytes on which the pointer in Name relies.
    writer.U16(0).U16(0x8400);
    for (const uint16_t count : counts)
        writer.U16(count);
    return std::string(header.GetText()) + m_body;
}

namespace
{

using namespace std::literals;
using enum discovery::VendorProbe;
using B = BrandIndex;

const std::string kMac = Raw({0x00, 0x40, 0x8C, 0x1A, 0x2B, 0x3C});
const std::string kMacText = "00-40-8C-1A-2B-3C";
const std::string kIp = Raw({10, 1, 0, 9});
// Expected where the MAC is read from bytes that are zero or lie beyond the end of the reply.
const std::string kNoMac = "00-00-00-00-00-00";
// Expected in rows where the address comes from the sender instead of the reply. An empty address
// in a row is a different result: the parser found none and did not fall back on the sender.
const std::string kSender = "10.1.0.7";

// The first query that a probe sends, used as a reply: a host can receive its own broadcast, and
// the rows expect no device from it. The probe must build at least one query, since front() needs
// one.
std::string Query(discovery::VendorProbe probe)
{
    return discovery::GetProbeRow(probe).buildQueries(discovery::ReadAdapterBytes(kCaptureAdapter)).front();
}

// The last text, the model, ends at byte 229, so `size` changes nothing but the zeros after it,
// and the rows of 447 and 449 bytes fail on their length alone. The other arguments in use,
// "Brackcom Corporation" and "MyIP:", are as long as the defaults and so move no later field.
std::string BrickcomReply(size_t size, std::string_view maker = "Brickcom Corporation", std::string_view key = "MyIP=")
{
    return Blob(size)
        .At(10, key)
        .Then("10.1.0.9")
        .Then(std::string(3, '\0'))
        .Then("00:1a:2b:3c:4d:5e")
        .At(200, maker)
        .Then(std::string(2, '\0'))
        .Then("FB-100Ap");
}

// After the marker 02 06 at byte 30 come the MAC at 32, two bytes 01 and the address at 40. `tags`
// at 60 decides the brand; with both tags present Vivotek wins, although DLNK stands first. The
// expected model stops at the dash, so "IP8330-X" gives "IP8330".
std::string Port10000(std::string_view tags)
{
    return Blob()
        .At(0, Raw({0x02, 0xEA, 0xC7, 0x59, 0x19}))
        .At(7, "IP8330-X")
        .At(30, Raw({0x02, 0x06}))
        .Then(kMac)
        .Then("\x01\x01")
        .Then(kIp)
        .At(60, tags);
}

// MAC at byte 6, address at 12, then "D-Link", a zero and the model at 27. A model such as "XYZ",
// which is neither a DCS nor a DVS, still gives a device, but with an empty model.
std::string DLinkReply(std::string_view model)
{
    return Blob().At(6, kMac).At(12, kIp).At(20, "D-Link").Then(std::string(1, '\0')).Then(model);
}

// For replies that are recognized by their exact size: the rows with one byte too few or too many
// hold the same fields and expect no device.
std::string ByLength(size_t size, size_t modelAt, std::string_view model)
{
    return Blob(size).At(modelAt, model).At(6, kMac);
}

const std::string kAxisService = DnsMessage::Name({"_axis-video", "_tcp", "local"});

} // namespace

// Each row has a name, the probe that is asked, the reply and the devices expected from it; an
// empty list means that the reply must be ignored. Rows around a limit are counted exactly. The
// short Bosch reply has 41 + 15 + 8 = 64 bytes and is refused for its length, while the one with a
// leading space has 80, so only its first character can be the reason. Keep such sums when editing
// a reply.
std::vector<TCapture> GetDiscoveryCaptures()
{
    // A std::string, so that a model can be appended with + in the rows below.
    const std::string mobotixKey = "full_name.mobotix.com=";
    // Some rows fix what happens when a marker or an end is absent. "SQ610" without 21 10 is read
    // from byte 1: the model is "Q610", and the characters Q, 6, 1, 0 give 81.54.49.48. The ENCP
    // length 0x30 promises 48 bytes where 4 follow, and the model is those 4. That literal is
    // split because the E would otherwise join the hex escape. For MOBOTIX an address outside 10.x
    // wins in either order, and 10.x counts only when alone.
    return {
        {"AV_SEARCH with a byte 01", AvSearch, Blob().At(3, "\x01").At(5, kMac), {{B::AVTECH, "AVTECH", kMacText, kSender}}},
        {"AV_SEARCH without a byte 01", AvSearch, "hello", {{B::AVTECH, "AVTECH", "", kSender}}},
        {"ACTi",
         Acti,
         Blob().At(0, "ACTi").At(36, "KCM-5311").Then(std::string(3, '\0')).Then("10.1.0.9").At(92, "00:0f:7c:1a:2b:3c"),
         {{B::ACTi, "KCM-5311", "00-0f-7c-1a-2b-3c", "10.1.0.9"}}},
        {"ACTi whose model runs to the end", Acti, Blob().At(0, "ACTi").At(36, "KCM"), {{B::ACTi, "KCM", "", ""}}},
        {"ACTi not at the start", Acti, Blob().At(1, "ACTi").At(36, "KCM"), {}},
        {"ACTi's own query", Acti, Query(Acti), {}},
        {"eneo LC-7214",
         Eneo,
         Blob().At(0, Raw({0x55, 0xAA, 0, 0, 0x88, 0x16})).At(6, kMac).At(20, kIp),
         {{B::Eneo, "LC-7214", kMacText, "10.1.0.9"}}},
        {"eneo of another code",
         Eneo,
         Blob().At(0, Raw({0x55, 0xAA, 0, 0, 0x89, 0x16})).At(6, kMac).At(20, kIp),
         {{B::Eneo, "unknow", kMacText, "10.1.0.9"}}},
        {"ENCP of NG",
         Etrovision,
         Blob().At(0, "ENCP").At(9, kMac).At(17, "\x07NG-3000"),
         {{B::NG, "NG-3000", kMacText, kSender}}},
        {"ENCP with no model", Etrovision, Blob(30).At(0, "ENCP").At(9, kMac), {{B::Etrovision, "", kMacText, kSender}}},
        {"ENCP whose length runs past the end",
         Etrovision,
         Blob().At(0, "ENCP").At(17, "\x30"
                                     "ET-1"),
         {{B::Etrovision, "ET-1", kNoMac, kSender}}},
        {"Brickcom", Brickcom, BrickcomReply(448), {{B::Brickcom, "FB-100Ap", "00:1A:2B:3C:4D:5E", "10.1.0.9"}}},
        {"Brickcom of 447 bytes", Brickcom, BrickcomReply(447), {}},
        {"Brickcom of 449 bytes", Brickcom, BrickcomReply(449), {}},
        {"Brickcom without Brickcom", Brickcom, BrickcomReply(448, "Brackcom Corporation"), {}},
        {"Brickcom without MyIP=", Brickcom, BrickcomReply(448, "Brickcom Corporation", "MyIP:"), {}},
        {"Brickcom's own query", Brickcom, Query(Brickcom), {}},
        {"Fiber SenSys", FiberSenSys, Blob(30).At(8, "FS").At(24, kMac), {{B::FiberSenSys, "FS", kMacText, kSender}}},
        {"Fiber SenSys of 31 bytes", FiberSenSys, Blob(31).At(8, "FS").At(24, kMac), {}},
        {"Fiber SenSys's own query", FiberSenSys, Query(FiberSenSys), {}},
        {"FLIR", Flir, "$LUVEO,A320,1", {{B::FLIR, "A320", "", kSender}}},
        {"FLIR without a comma", Flir, "$LUVEO A320", {{B::FLIR, "", "", kSender}}},
        {"FLIR's flir612", Flir, "x$LUVEO,flir612", {{B::NG, "NG-1500TH", "", kSender}}},
        {"not FLIR", Flir, "$LUVE,A320", {}},
        {"SURVISION alone", Survision, Blob(40).At(2, kMac), {}},
        {"screen recorder",
         ScreenRecorder,
         "tovuscreenrecorder\0name=tovuscreenrecorder on desk\0mac=00-11-22-33-44-55\0ip=10.1.0.9"s,
         {{B::Tovu, "tovuscreenrecorder on desk", "00-11-22-33-44-55", "10.1.0.9"}}},
        {"screen recorder without ip=", ScreenRecorder, "tovuscreenrecorder name=x", {{B::Tovu, "x", "", ""}}},
        {"Canon", Canon, "HTTP/1.1 HTTPU 200 OK\r\nSERVER: VB-H43/1.0\r\n", {{B::Canon, "VB-H43", "", kSender}}},
        {"Canon without a slash", Canon, "HTTPU 200 OK\r\nSERVER: VB-H43\r\n", {{B::Canon, "VB-H43\r\n", "", kSender}}},
        {"Canon without SERVER", Canon, "HTTPU 200 OK\r\n", {{B::Canon, "", "", kSender}}},
        {"not Canon", Canon, "HTTPU 404 No\r\nSERVER: VB-H43/1.0\r\n", {}},
        {"Bosch",
         Bosch,
         "<a><b><friendlyName>Dinion</friendlyName></b><physAddress>00-07-5f-aa-bb-cc</physAddress>"
         "<unitIPAddress>10.1.0.9</unitIPAddress></a>",
         {{B::Bosch, "Dinion", "00-07-5F-AA-BB-CC", "10.1.0.9"}}},
        {"Bosch of 64 bytes", Bosch, "<a><friendlyName>Dinion</friendlyName><x>" + std::string(15, 'y') + "</x></a>", {}},
        {"Bosch not beginning with <",
         Bosch,
         " <a><friendlyName>Dinion</friendlyName><x>" + std::string(30, 'y') + "</x></a>",
         {}},
        {"port 10000 of Vivotek", VivotekDLink, Port10000("VVTK"), {{B::Vivotek, "IP8330", kMacText, "10.1.0.9"}}},
        {"port 10000 of D-Link", VivotekDLink, Port10000("DLNK"), {{B::DLink, "IP8330", kMacText, "10.1.0.9"}}},
        {"port 10000 with both tags", VivotekDLink, Port10000("DLNKVVTK"), {{B::Vivotek, "IP8330", kMacText, "10.1.0.9"}}},
        {"port 10000 with no tag", VivotekDLink, Port10000("ABCD"), {}},
        {"port 10000 without 02 06",
         VivotekDLink,
         Blob().At(0, Raw({0x02, 0xEA, 0xC7, 0x59, 0x19, 0x11, 0x22})).At(7, "A-").At(9, kIp).At(20, "VVTK"),
         {{B::Vivotek, "A", "EA-C7-59-19-11-22", "10.1.0.9"}}},
        {"port 10000 with another key", VivotekDLink, "\x02\xEA\xC7\x59\x18 VVTK", {}},
        {"port 10000 to the Vivotek query",
         Vivotek,
         Blob().At(1, kMac).At(7, "A-").At(9, kIp).At(20, "VVTK"),
         {{B::Vivotek, "A", kMacText, "10.1.0.9"}}},
        {"D-Link", DLink, DLinkReply("DCS-4701E"), {{B::DLink, "DCS-4701E", kMacText, "10.1.0.9"}}},
        {"D-Link video server", DLink, DLinkReply("DVS-310"), {{B::DLink, "DVS-310", kMacText, "10.1.0.9"}}},
        {"D-Link with no model", DLink, DLinkReply("XYZ"), {{B::DLink, "", kMacText, "10.1.0.9"}}},
        {"Samsung A",
         SamsungA,
         Blob(224).At(44, "SNB-6004").At(100, Raw({0x01, 0x40})).Then(kMac),
         {{B::Samsung, "SNB-6004", kMacText, kSender}}},
        {"Samsung A without 01 40", SamsungA, Blob(224).At(44, "SNB-6004"), {{B::Samsung, "SNB-6004", "", kSender}}},
        {"Samsung A one byte short", SamsungA, Blob(223).At(44, "SNB-6004"), {}},
        {"Samsung A one byte long", SamsungA, Blob(225).At(44, "SNB-6004"), {}},
        {"Samsung B",
         SamsungB,
         Blob(262).At(19, "00:16:6c:aa:bb:cc").At(109, "SNP-5200"),
         {{B::Samsung, "SNP-5200", "00:16:6c:aa:bb:cc", kSender}}},
        {"Panasonic A", PanasonicA, ByLength(228, 168, "WV-SP306"), {{B::Panasonic, "WV-SP306", kMacText, kSender}}},
        {"Panasonic A one byte short", PanasonicA, ByLength(227, 168, "WV-SP306"), {}},
        {"Panasonic B", PanasonicB, ByLength(272, 194, "WV-SC385"), {{B::Panasonic, "WV-SC385", kMacText, kSender}}},
        {"Panasonic B one byte long", PanasonicB, ByLength(273, 194, "WV-SC385"), {}},
        {"Sony",
         Sony,
         "\x02MAC:08:00:46:aa:bb:cc\xFFIPADR:10.1.0.9\xFFMODEL:snc-CH110\xFF\x03",
         {{B::Sony, "snc-CH110", "08:00:46:AA:BB:CC", "10.1.0.9"}}},
        {"Sony whose model runs to the end", Sony, "MODEL:SNC-RZ30", {{B::Sony, "SNC-RZ30", "", ""}}},
        {"Sony's own query", Sony, Query(Sony), {}},
        {"Advantech device record",
         Advantech,
         Blob(92).At(0, "MADA").At(13, kMac).At(80, kIp),
         {{B::Advantech, "", kMacText, "10.1.0.9"}}},
        {"not Advantech", Advantech, Blob(92).At(0, "MAD"), {}},
        {"PlusTek",
         PlusTek,
         Blob().At(0, "SQ610").At(20, Raw({0x21, 0x10})).Then("PT-100").At(34, kMac).At(50, Raw({0x11, 0x04})).Then(kIp),
         {{B::PlusTek, "PT-100", kMacText, "10.1.0.9"}}},
        {"PlusTek without 21 10", PlusTek, "SQ610", {{B::PlusTek, "Q610", kNoMac, "81.54.49.48"}}},
        // Not at 10.1.0.9, whose last byte is a TAB.
        {"IQinVision",
         IQinVision,
         Blob().At(0, Raw({1, 4, 0, 0, 0, 0})).At(6, kMac).At(32, Raw({10, 1, 0, 8})).At(40, "\tIQ862NE"),
         {{B::IQinVision, "IQ862NE", kMacText, "10.1.0.8"}}},
        {"IQinVision without a TAB",
         IQinVision,
         Blob(36).At(0, Raw({1, 4, 0, 0, 0, 0})).At(6, kMac).At(32, Raw({10, 1, 0, 8})),
         {{B::IQinVision, "\x01\x04", kMacText, "10.1.0.8"}}},
        {"IQinVision's own query", IQinVision, Query(IQinVision), {}},
        {"Hunt",
         Hunt,
         Blob().At(0, "IPCam").At(10, "eth0").Then(kIp).At(30, "gw").At(37, "HLC-81M"),
         {{B::Hunt, "HLC-81M", "", "10.1.0.9"}}},
        {"Hunt at 0.0.0.0", Hunt, Blob().At(0, "IPCam").At(10, "eth0").Then(std::string(4, '\0')).At(30, "gw").At(37, "HLC"), {}},
        {"Hunt's own query", Hunt, Query(Hunt), {}},
        {"Arecont", Arecont, Blob().At(0, "Arecont").At(22, kMac).At(28, kIp), {{B::Arecont, "ARECONT", kMacText, "10.1.0.9"}}},
        {"Arecont not at byte 0", Arecont, Blob().At(1, "Arecont").At(22, kMac).At(28, kIp), {}},
        {"AXIS",
         MdnsAxis,
         DnsMessage()
             .Ptr(DnsMessage::Name({"AXIS M1 - 00408C1A2B3C"}, true))
             .A("10.1.0.9")
             .Txt({"txtvers=1", "macaddress=00408c1a2b3c"}),
         {{B::Axis, "AXIS M1", kMacText, "10.1.0.9"}}},
        {"AXIS with a link-local address",
         MdnsAxis,
         DnsMessage().Ptr(DnsMessage::Name({"M1"})).A("169.254.10.20"),
         {{B::Axis, "M1", "", "", "169.254.10.20"}}},
        {"AXIS with a short MAC",
         MdnsAxis,
         DnsMessage().Ptr(DnsMessage::Name({"M1"})).Txt({"macaddress=00408"}),
         {{B::Axis, "M1", "00-40-8", ""}}},
        {"AXIS without a PTR", MdnsAxis, DnsMessage().A("10.1.0.9").Txt({"macaddress=00408c1a2b3c"}), {}},
        {"AXIS in capitals only",
         MdnsAxis,
         DnsMessage().Record(DnsMessage::Name({"_AXIS-VIDEO"}), 12, DnsMessage::Name({"M1"})),
         {}},
        {"AXIS's own query", MdnsAxis, Query(MdnsAxis), {}},
        {"AXIS question echoed", MdnsAxis, DnsMessage(1).Question(kAxisService, 12).A("10.1.0.9"), {}},
        {"MOBOTIX",
         MdnsMobotix,
         DnsMessage().A("10.1.2.3").A("192.168.1.5").Txt({"a=1", mobotixKey + "M16B-Sec_x"}),
         {{B::Mobotix, "M16B-Sec", "", "192.168.1.5"}}},
        {"MOBOTIX, 10.x last",
         MdnsMobotix,
         DnsMessage().A("192.168.1.5").A("10.1.2.3").Txt({"mobotix"}),
         {{B::Mobotix, "", "", "192.168.1.5"}}},
        {"MOBOTIX, 10.x alone",
         MdnsMobotix,
         DnsMessage().A("10.1.2.3").Txt({mobotixKey + "S15 D"}),
         {{B::Mobotix, "S15", "", "10.1.2.3"}}},
        {"MOBOTIX's own query", MdnsMobotix, Query(MdnsMobotix), {}},
    };
}

std::string DeviceRow(BrandIndex brand, std::string_view model, std::string_view mac, std::string_view address)
{
    return GetBrandName(brand) + "|" + std::string(model) + "|" + std::string(mac) + "|" + std::string(address);
}

// Hosts run from 10 to 38, one device each, and the host number is also the last byte of the
// address, except for IQinVision. Written-out MACs keep the case and separators expected for their
// vendor. Their last byte repeats the host too, some in hex (0F for 15, 1C for 28, 26 for 38) and
// some as decimal digits (11, 21, 25), so check which one applies before renumbering a device.
std::vector<std::string> GetSimulatedDeviceRows()
{
    // The first byte, 02, marks a locally administered address; mac(10) is made from 02 00 00 00
    // 00 0A. The host has to fit in one byte.
    const auto mac = [](int host) { return discovery::FormatMac(AsBytes(Raw({2, 0, 0, 0, 0, static_cast<uint8_t>(host)}))); };
    const auto row = [](BrandIndex brand, std::string_view model, std::string_view macAddress, int host) {
        return DeviceRow(brand, model, macAddress, "10.9.0." + std::to_string(host));
    };
    return {row(B::AVTECH, "AVTECH", mac(10), 10),
            row(B::ACTi, "KCM-5311", "00-0f-7c-00-00-11", 11),
            row(B::Eneo, "LC-7214", mac(12), 12),
            row(B::Etrovision, "ET-200", mac(13), 13),
            row(B::NG, "NG-3010", mac(14), 14),
            row(B::Brickcom, "FB-100Ap", "02:00:00:00:00:0F", 15),
            row(B::FiberSenSys, "FS", mac(16), 16),
            row(B::FLIR, "A320", "", 17),
            row(B::Survision, "SV-LPR", mac(18), 18),
            row(B::Tovu, "tovuscreenrecorder", mac(19), 19),
            row(B::Canon, "VB-H43", "", 20),
            row(B::Bosch, "Dinion", "00-07-5F-00-00-21", 21),
            row(B::Vivotek, "IP8330", mac(22), 22),
            row(B::DLink, "DCS-4701E", mac(23), 23),
            row(B::Samsung, "SNB-6004", mac(24), 24),
            row(B::Samsung, "SNP-5200", "00:16:6c:00:00:25", 25),
            row(B::Panasonic, "WV-SP306", mac(26), 26),
            row(B::Panasonic, "WV-SC385", mac(27), 27),
            row(B::Sony, "SNC-CH110", "08:00:46:00:00:1C", 28),
            row(B::Advantech, "ADAM-6050", mac(29), 29),
            row(B::PlusTek, "PT-100", mac(30), 30),
            DeviceRow(B::IQinVision, "IQ862NE", mac(31), "192.168.0.31"), // the address that its answer gives
            row(B::Arecont, "ARECONT", mac(32), 32),
            row(B::Axis, "AXIS M1065-L", "00-40-8C-00-00-21", 33),
            row(B::Mobotix, "M16B-Sec", "", 34),
            row(B::HIKVision, "DS-2CD2032", "", 35),
            row(B::Zavio, "F3106", "", 36),
            row(B::NG, "NG-2000", "", 37),
            row(B::Pelco, "IX30", "00-04-7d-00-00-26", 38)};
}

} // namespace test
