#include "Periphs/Discovery/DiscoveryReplies.h"

#include "support/Discovery/DiscoveryCaptures.h"

#include <gmock/gmock.h>

namespace
{

using namespace testing;
using namespace std::literals;
using discovery::GetProbeRow;
using discovery::VendorProbe;
using test::Blob;
using test::DnsMessage;
using test::Raw;
using TPeriph = CQVPeriphInstaller::TPeriph;
using Results = CQVPeriphInstaller::Results;

std::optional<TPeriph> ReadOnce(VendorProbe probe, const std::string& bytes, std::string_view sender = "10.1.0.7")
{
    Results results;
    return GetProbeRow(probe).makeReader(results)({AsBytes(bytes), sender, test::kCaptureAdapter});
}

std::string Hex(std::string_view bytes)
{
    return discovery::FormatMac(AsBytes(bytes));
}

TEST(DiscoveryReplies, EachCaptureGivesItsRecordOrNothing)
{
    for (const test::TCapture& capture : test::GetDiscoveryCaptures())
    {
        SCOPED_TRACE(capture.name);
        const std::optional<TPeriph> device = ReadOnce(capture.probe, capture.bytes, capture.sender);
        ASSERT_EQ(device.has_value(), capture.expected.has_value());
        if (!device)
            continue;
        const test::TExpectedDevice& expected = *capture.expected;
        EXPECT_THAT(*device, FieldsAre(expected.brand, expected.model, expected.mac, expected.address, expected.linkLocalAddress,
                                       "", false, test::kCaptureAdapter));
    }
}

TEST(DiscoveryReplies, QueriesAreTheMakersBytes)
{
    const auto queries = [](VendorProbe probe, std::string_view adapter = "192.168.1.20") {
        return GetProbeRow(probe).buildQueries(discovery::ReadAdapterBytes(adapter));
    };
    const std::pair<VendorProbe, std::vector<size_t>> sizes[] = {
        {VendorProbe::AvSearch, {76}},       {VendorProbe::Acti, {8}},           {VendorProbe::Eneo, {4}},
        {VendorProbe::Etrovision, {12}},     {VendorProbe::Brickcom, {65}},      {VendorProbe::FiberSenSys, {4}},
        {VendorProbe::ScreenRecorder, {23}}, {VendorProbe::Bosch, {12}},         {VendorProbe::VivotekDLink, {5}},
        {VendorProbe::Vivotek, {5}},         {VendorProbe::DLink, {22}},         {VendorProbe::SamsungA, {10}},
        {VendorProbe::SamsungB, {262}},      {VendorProbe::PanasonicA, {51}},    {VendorProbe::PanasonicB, {116}},
        {VendorProbe::Sony, {14}},           {VendorProbe::Advantech, {60, 60}}, {VendorProbe::PlusTek, {256}},
        {VendorProbe::IQinVision, {8}},      {VendorProbe::Hunt, {78}},          {VendorProbe::Arecont, {22}},
        {VendorProbe::MdnsAxis, {40}},       {VendorProbe::MdnsMobotix, {34}}};
    for (const auto& [probe, expected] : sizes)
    {
        std::vector<size_t> actual;
        for (const std::string& query : queries(probe))
            actual.push_back(query.size());
        EXPECT_EQ(actual, expected) << GetProbeRow(probe).name;
    }

    const std::string brickcom = queries(VendorProbe::Brickcom, "192.168.5.20").front();
    EXPECT_EQ(Hex(brickcom.substr(37, 6)), "00-01-C0-A8-05-14");
    EXPECT_EQ(Hex(brickcom.substr(47, 6)), "00-C0-A8-05-05-D0");
    EXPECT_EQ(brickcom.substr(0, 5) + Hex(brickcom.substr(15, 6)), "WIPCF00-6E-00-00-00-00");

    const std::string panasonicA = queries(VendorProbe::PanasonicA).front();
    const std::string panasonicB = queries(VendorProbe::PanasonicB).front();
    EXPECT_EQ(Hex(panasonicA.substr(15, 6)), "18-54-C0-A8-01-14");
    EXPECT_EQ(Hex(panasonicA.substr(45, 6)), "00-00-FF-FF-06-1E");
    EXPECT_EQ(Hex(panasonicB.substr(16, 6)), "09-FE-C0-A8-01-14");
    EXPECT_EQ(Hex(panasonicB.substr(48, 6)), "FF-F0-00-1E-00-20");
    EXPECT_EQ(Hex(panasonicB.substr(110, 6)), "00-B7-FF-FF-18-8A");
    EXPECT_EQ(Hex(queries(VendorProbe::PanasonicA, "300.1.2.259").front().substr(17, 6)), "2C-01-02-03-00-01");

    const std::string samsungB = queries(VendorProbe::SamsungB).front();
    EXPECT_EQ(Hex(samsungB.substr(0, 6)) + Hex(samsungB.substr(256, 6)), "01-4C-7C-13-DC-92F0-F7-18-00-6C-EF");

    const std::vector<std::string> advantech = queries(VendorProbe::Advantech);
    EXPECT_EQ(Hex(advantech[0].substr(10, 6)) + Hex(advantech[0].substr(52, 2)), "50-00-B0-23-56-0000-10");
    EXPECT_EQ(Hex(advantech[1].substr(10, 6)) + Hex(advantech[1].substr(52, 2)), "50-00-00-00-00-0000-20");

    const std::string bosch = queries(VendorProbe::Bosch).front();
    EXPECT_EQ(Hex(bosch.substr(0, 4)) + Hex(bosch.substr(8, 4)), "99-39-A4-2700-00-06-DE");
    EXPECT_NE(bosch.substr(4, 4), queries(VendorProbe::Bosch).front().substr(4, 4)); // one chance in four billion to fail

    EXPECT_EQ(queries(VendorProbe::Canon).front(), "MV-SEARCH * HTTPU\r\nST: VB\r\nOPTION: HOSTNAME\r\n");
    EXPECT_EQ(queries(VendorProbe::Hunt).front().substr(0, 7) + Hex(queries(VendorProbe::Hunt).front().substr(62, 2)),
              "PCEdit\x02"
              "00-02");
    EXPECT_EQ(queries(VendorProbe::MdnsMobotix).front(), "\0\0\0\0\0\x01\0\0\0\0\0\0\x05_http\x04_tcp\x05local\0\0\x0C\0\x01"s);
}

TEST(DiscoveryReplies, SurvisionTakesTheModelOnlyFromTheSameSender)
{
    Results results;
    const discovery::Reader read = GetProbeRow(VendorProbe::Survision).makeReader(results);
    const std::string announcement = Blob(40).At(2, Raw({0x00, 0x1C, 0x30, 0x01, 0x02, 0x03}));
    const std::string description = Blob(448).At(4, "SV-LPR_2");
    const auto from = [&](const std::string& bytes, std::string_view sender) {
        return read({AsBytes(bytes), sender, "10.1.0.1"});
    };

    EXPECT_FALSE(from(description, "10.1.0.5"));
    EXPECT_FALSE(from(announcement, "10.1.0.4"));
    EXPECT_FALSE(from(announcement, "10.1.0.5"));
    EXPECT_FALSE(from(description, "10.1.0.4"));
    const std::optional<TPeriph> device = from(description, "10.1.0.5");
    ASSERT_TRUE(device);
    EXPECT_THAT(*device, FieldsAre(BrandIndex::Survision, "SV-LPR", "00-1C-30-01-02-03", "10.1.0.5", "", "", false, "10.1.0.1"));
    EXPECT_FALSE(from(description, "10.1.0.5"));
    EXPECT_FALSE(from(announcement.substr(1), "10.1.0.5"));

    from(announcement, "10.1.0.6");
    EXPECT_EQ(from(Blob(448).At(4, std::string(40, 'M')), "10.1.0.6")->Model, std::string(32, 'M'));
}

TEST(DiscoveryReplies, AnAdvantechNameRecordNamesTheListedDevice)
{
    Results results;
    const discovery::TProbeRow& row = GetProbeRow(VendorProbe::Advantech);
    const discovery::Reader read = row.makeReader(results);
    const std::string mac = Raw({0x00, 0xD0, 0xC9, 0x01, 0x02, 0x03});
    const auto take = [&](const std::string& bytes) {
        if (std::optional<TPeriph> device = read({AsBytes(bytes), "10.1.0.8", "10.1.0.1"}))
            row.file(results, std::move(*device));
    };
    const std::string named = Blob().At(0, "MADA").At(13, mac).At(30, Raw({0x00, 0x18})).Then("ADAM-6050");

    take(named); // before its device record: lost
    take(Blob(92).At(0, "MADA").At(13, mac).At(80, Raw({10, 1, 0, 8})));
    take(Blob(92).At(0, "MADA").At(13, mac).At(80, Raw({10, 1, 0, 9})));
    ASSERT_EQ(results.GetSize(), 1);
    EXPECT_EQ(results.GetFirst()->Model, "");
    take(named);
    take(Blob().At(0, "MADA").At(13, Raw({1, 2, 3, 4, 5, 6})).At(30, Raw({0x00, 0x18, 0, 0})).Then("other"));
    ASSERT_EQ(results.GetSize(), 1);
    EXPECT_THAT(*results.GetFirst(),
                FieldsAre(BrandIndex::Advantech, "ADAM-6050", "00-D0-C9-01-02-03", "10.1.0.8", "", "", false, "10.1.0.1"));
}

TEST(DiscoveryReplies, EachProbeKeepsItsDuplicateRule)
{
    Results results;
    const auto file = [&](VendorProbe probe, TPeriph device) {
        GetProbeRow(probe).file(results, std::move(device));
        return results.GetSize();
    };
    // A port-10000 answer names a D-Link model up to its first hyphen; the D-Link protocol then gives it whole.
    EXPECT_EQ(file(VendorProbe::VivotekDLink, {.BrandIndex = BrandIndex::DLink, .Model = "DCS", .MacAddress = "M1"}), 1);
    EXPECT_EQ(file(VendorProbe::DLink, {.BrandIndex = BrandIndex::DLink, .Model = "DCS-4701E", .MacAddress = "M1"}), 1);
    EXPECT_EQ(results.GetFirst()->Model, "DCS-4701E");
    EXPECT_EQ(file(VendorProbe::DLink, {.BrandIndex = BrandIndex::DLink, .Model = "DVS-1", .MacAddress = "M1"}), 1);
    EXPECT_EQ(results.GetFirst()->Model, "DCS-4701E");

    EXPECT_EQ(file(VendorProbe::Sony, {.BrandIndex = BrandIndex::Sony, .IPAddress = "10.0.0.1"}), 2);
    EXPECT_EQ(file(VendorProbe::Sony, {.BrandIndex = BrandIndex::Sony, .IPAddress = "10.0.0.2"}), 3); // no MAC: by address
    EXPECT_EQ(file(VendorProbe::Sony, {.BrandIndex = BrandIndex::Sony, .IPAddress = "10.0.0.2"}), 3);
    EXPECT_EQ(
        file(VendorProbe::FiberSenSys, {.BrandIndex = BrandIndex::FiberSenSys, .MacAddress = "M2", .IPAddress = "10.0.0.1"}), 3);
    EXPECT_EQ(file(VendorProbe::Flir, {.BrandIndex = BrandIndex::NG, .IPAddress = "10.0.0.1"}), 4);
    EXPECT_EQ(file(VendorProbe::Flir, {.BrandIndex = BrandIndex::NG, .IPAddress = "10.0.0.1"}), 4);
    for (const VendorProbe always : {VendorProbe::AvSearch, VendorProbe::Etrovision, VendorProbe::Canon, VendorProbe::IQinVision})
        file(always, {.BrandIndex = BrandIndex::Canon, .MacAddress = "M1", .IPAddress = "10.0.0.1"});
    EXPECT_EQ(results.GetSize(), 8);
}

std::optional<TPeriph> ReadAxis(const std::string& bytes)
{
    return ReadOnce(VendorProbe::MdnsAxis, bytes);
}

std::string ModelOf(const std::string& bytes)
{
    const std::optional<TPeriph> device = ReadAxis(bytes);
    return device ? device->Model + "|" + device->IPAddress : "dropped";
}

TEST(DnsReplies, HostileDatagramsGiveNoRecordOrOnlyWhatIsThere)
{
    const std::string service = DnsMessage::Name({"_axis-video", "_tcp", "local"});
    const std::string ptr = DnsMessage().Ptr(DnsMessage::Name({"M1"}));
    EXPECT_EQ(ModelOf(ptr), "M1|");
    EXPECT_FALSE(ReadAxis(ptr.substr(0, 11)));
    EXPECT_FALSE(ReadAxis(DnsMessage().Counts(0, 0) + service)); // "axis" is there, but no entry is counted

    // Cut short: the owner name, the fixed fields, and data that run past the end.
    for (size_t cut = 13; cut < ptr.size(); ++cut)
        EXPECT_FALSE(ReadAxis(ptr.substr(0, cut))) << cut;
    const std::string longLabel = DnsMessage().Counts(0, 1) + "\x3F"
                                                              "axis";
    EXPECT_FALSE(ReadAxis(longLabel));

    // Pointers are not followed: a loop cannot occur, and a bare pointer names nothing.
    EXPECT_FALSE(ReadAxis(DnsMessage().Record(Raw({0xC0, 0x0C}), 12, Raw({0xC0, 0x0C})) + "axis"));
    EXPECT_EQ(ModelOf(DnsMessage().Record(Raw({0xC0, 0x0C}), 12, DnsMessage::Name({"axis"}, true))), "axis|");

    // A declared length of 0xFFFF over a short datagram; an A record of length 2; a wrong length does not shift what follows.
    const std::string record = service + Raw({0x00, 0x0C, 0x80, 0x01, 0, 0, 0, 120});
    EXPECT_FALSE(ReadAxis(DnsMessage().Counts(0, 1) + record + Raw({0xFF, 0xFF}) + DnsMessage::Name({"M1"})));
    const auto a2 = DnsMessage().Record(DnsMessage::Name({"axis"}), 1, Raw({10, 1})).Ptr(DnsMessage::Name({"M2"})).A("10.1.0.9");
    EXPECT_EQ(ModelOf(a2), "M2|10.1.0.9");
    const auto longPtr = DnsMessage().Ptr(DnsMessage::Name({"M3"}) + "garbage").A("10.1.0.9");
    EXPECT_EQ(ModelOf(longPtr), "M3|10.1.0.9");

    // Entries before a cut one count; it and those after do not.
    const std::string whole = DnsMessage().Ptr(DnsMessage::Name({"M4"})).A("10.1.0.9");
    EXPECT_EQ(ModelOf(whole.substr(0, whole.size() - 1)), "M4|");

    // Counts that promise more than is there, and more entries than the reader takes.
    EXPECT_EQ(ModelOf(DnsMessage().Ptr(DnsMessage::Name({"M5"})).A("10.1.0.9").Counts(65535, 65535, 65535, 65535)), "dropped");
    EXPECT_EQ(ModelOf(DnsMessage().Ptr(DnsMessage::Name({"M5"})).A("10.1.0.9").Counts(0, 65535, 65535, 65535)), "M5|10.1.0.9");
    DnsMessage many;
    for (int index = 0; index < 300; ++index)
        many.A(index < 254 ? "10.1.0.9" : "10.1.0.10");
    many.Ptr(DnsMessage::Name({"M6"}));
    EXPECT_FALSE(ReadAxis(many)); // the PTR is the 301st
    DnsMessage within;
    within.Ptr(DnsMessage::Name({"M7"}));
    for (int index = 0; index < 300; ++index)
        within.A(index < 254 ? "10.1.0.9" : "10.1.0.10");
    EXPECT_EQ(ModelOf(within), "M7|10.1.0.9");
}

TEST(DnsReplies, QuestionsAreSkippedByTheirIndex)
{
    const std::string ptrAsQuestion = DnsMessage(1).Question(DnsMessage::Name({"axis"}), 12).Ptr(DnsMessage::Name({"M1"}));
    EXPECT_EQ(ModelOf(ptrAsQuestion), "M1|");
    const std::string onlyQuestion = DnsMessage(1).Question(DnsMessage::Name({"axis", "M1"}), 12);
    EXPECT_FALSE(ReadAxis(onlyQuestion));
}

TEST(SsdpReplies, TheLocationMustBeAPlainHttpAddress)
{
    using discovery::ReadSsdpAnswer;
    const auto location = [](const std::string& header) {
        const auto found = ReadSsdpAnswer(AsBytes("HTTP/1.1 200 OK\r\n" + header + "\r\nST: upnp:rootdevice\r\n\r\n"));
        return found ? found->host + " " + std::to_string(found->port) + " " + found->path : "none";
    };
    EXPECT_EQ(location("LOCATION: http://10.1.0.9:8080/desc.xml"), "10.1.0.9 8080 /desc.xml");
    EXPECT_EQ(location("LOCATION: http://10.1.0.9"), "10.1.0.9 80 /");
    EXPECT_EQ(location("LOCATION: http://10.1.0.9/a\nGET /b"), "10.1.0.9 80 /a");
    EXPECT_EQ(location("LOCATION: http://10.1.0.9/a\rX"), "10.1.0.9 80 /a");
    for (const char* refused : {"Location: http://10.1.0.9/", "LOCATION:http://10.1.0.9/", "LOCATION: https://10.1.0.9/",
                                "LOCATION: http://camera.local/", "LOCATION: http://10.1.0/", "LOCATION: http://10.1.0.9:0/"})
        EXPECT_EQ(location(refused), "none") << refused;
    EXPECT_FALSE(ReadSsdpAnswer(AsBytes("LOCATION: http://10.1.0.9/\r\n"sv)));
    EXPECT_FALSE(ReadSsdpAnswer(AsBytes("HTTP\0LOCATION: http://10.1.0.9/\r\n"sv)));
}

TEST(SsdpReplies, EachVariantAsksAndMatchesItsWay)
{
    using discovery::SsdpVariant;
    const discovery::TSsdpLocation location{"10.1.0.9", 80, "/desc.xml"};
    EXPECT_EQ(discovery::BuildSsdpSearch(SsdpVariant::RootDevice).size(), 101u);
    EXPECT_EQ(discovery::BuildSsdpSearch(SsdpVariant::SecurityCamera).size(), 137u);
    EXPECT_EQ(discovery::BuildSsdpSearch(SsdpVariant::BasicDevice).size(), 121u);
    EXPECT_EQ(discovery::BuildSsdpDescriptionRequest(SsdpVariant::RootDevice, location),
              "GET /desc.xml HTTP/1.1\r\nHost: 10.1.0.9:80\r\nConnection: Keep-Alive\r\nControl: no-cache\r\n\r\n");
    EXPECT_THAT(discovery::BuildSsdpDescriptionRequest(SsdpVariant::BasicDevice, location), StartsWith("GET //desc.xml HTTP"));

    const auto read = [&](SsdpVariant variant, const std::string& body) {
        std::vector<std::string> found;
        for (const auto& [device, file] : discovery::ReadSsdpDescription(
                 variant, "HTTP/1.1 200 OK\r\n\r\n<root>" + body + "</device></root>", location, "10.1.0.1"))
            found.push_back(GetBrandName(device.BrandIndex) + "/" + device.Model + "/" + device.MacAddress + "/" +
                            device.IPAddress + "/" + device.LinkLocalAddress);
        return found;
    };
    const std::string zavio = "<manufacturer>Zavio</manufacturer><modelNumber>F3106</modelNumber>";
    const std::string udn = "<UDN>uuid:Upnp-SecurityCamera-1_0-169.254.3.4:x</UDN>";
    EXPECT_THAT(read(SsdpVariant::RootDevice, zavio + udn + "<manufacturer>HIKVISION</manufacturer>"),
                ElementsAre("Zavio/F3106//10.1.0.9/169.254.3.4", "HIKVision/F3106//10.1.0.9/"));
    EXPECT_THAT(read(SsdpVariant::RootDevice, zavio + "<UDN>uuid:Upnp-SecurityCamera-1_0-10.0.0.4:x</UDN>"),
                ElementsAre("Zavio/F3106//10.1.0.9/"));
    EXPECT_THAT(read(SsdpVariant::SecurityCamera, "<modelNumber>NG-1</modelNumber>" + udn),
                ElementsAre("NG/NG-1//10.1.0.9/169.254.3.4"));
    EXPECT_THAT(read(SsdpVariant::SecurityCamera, "<modelNumber>X-NG</modelNumber>"), IsEmpty());
    EXPECT_THAT(read(SsdpVariant::SecurityCamera, zavio + "<modelNumber>NG-1</modelNumber>"), IsEmpty());
    EXPECT_THAT(read(SsdpVariant::SecurityCamera, "<manufacturer>ACTi Corporation</manufacturer><modelNumber>NG</modelNumber>"),
                IsEmpty());
    EXPECT_THAT(read(SsdpVariant::BasicDevice,
                     "<manufacturer>Pelco</manufacturer><modelNumber>IX</modelNumber><MAC>00:04:7d:01:02:03</MAC>"),
                ElementsAre("Pelco/IX/00-04-7d-01-02-03/10.1.0.9/"));
    EXPECT_THAT(read(SsdpVariant::BasicDevice, "<manufacturer>pelco</manufacturer>"), IsEmpty());
    EXPECT_TRUE(
        discovery::ReadSsdpDescription(SsdpVariant::RootDevice, "</device><manufacturer>HIKVISION</manufacturer>", location, "")
            .empty());
}

} // namespace
