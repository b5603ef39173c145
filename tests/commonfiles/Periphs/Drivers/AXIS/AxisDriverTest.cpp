#include "../VendorTest.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/AXIS/QVVideoAXIS.h"
#include "Periphs/PTZ/QVPTZPosition.h"

#include <map>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// Every AXIS code that a configuration may hold, with what it must give.
constexpr test::TFactoryRow kAxisRows[] = {
    {0x01010001, "CQVPeriphAXIS2100", 0x01010001, "AXIS 2100"},
    {0x01010002, "CQVPeriphAXIS2110", 0x01010002, "AXIS 2110"},
    {0x01010003, "CQVPeriphAXIS2120", 0x01010003, "AXIS 2120"},
    {0x01010004, "CQVPeriphAXIS2130PTZ", 0x01010004, "AXIS 2130 PTZ"},
    {0x01010005, "CQVPeriphAXIS205", 0x01010005, "AXIS 205"},
    {0x01010006, "CQVPeriphAXIS206", 0x01010006, "AXIS 206/W"},
    {0x01010007, "CQVPeriphAXIS206", 0x01010006, "AXIS 206/W"},
    {0x01010008, "CQVPeriphAXIS206M", 0x01010008, "AXIS 206M"},
    {0x01010009, "CQVPeriphAXIS213PTZ", 0x01010009, "AXIS 213 PTZ"},
    {0x0101000a, "CQVPeriphAXIS210", 0x0101000a, "AXIS 210"},
    {0x0101000b, "CQVPeriphAXIS211", 0x0101000b, "AXIS 211"},
    {0x0101000c, "CQVPeriphAXIS2420", 0x0101000c, "AXIS 2420"},
    {0x0101000d, "CQVPeriphAXIS207", 0x0101000d, "AXIS 207"},
    {0x0101000e, "CQVPeriphAXIS207W", 0x0101000e, "AXIS 207W"},
    {0x0101000f, "CQVPeriphAXIS231DPTZ", 0x0101000f, "AXIS 231D"},
    {0x01010010, "CQVPeriphAXIS225FD", 0x01010010, "AXIS 225FD"},
    {0x01010011, "CQVPeriphAXIS221", 0x01010011, "AXIS 221"},
    {0x01010012, "CQVPeriphAXIS212", 0x01010012, "AXIS 212 PTZ/-V"},
    {0x01010013, "CQVPeriphAXIS207MW", 0x01010013, "AXIS 207MW"},
    {0x01010014, "CQVPeriphAXIS209FD", 0x01010014, "AXIS 209FD/FD-R"},
    {0x01010015, "CQVPeriphAXIS211M", 0x01010015, "AXIS 211M"},
    {0x01010016, "CQVPeriphAXIS216MFD", 0x01010016, "AXIS 216MFD/MFD-V"},
    {0x01010017, "CQVPeriphAXIS223M", 0x01010017, "AXIS 223M"},
    {0x01010018, "CQVPeriphAXIS216FD", 0x01010018, "AXIS 216FD/FD-V"},
    {0x01010019, "CQVPeriphAXIS214PTZ", 0x01010019, "AXIS 214 PTZ"},
    {0x0101001a, "CQVPeriphAXIS215PTZ", 0x0101001a, "AXIS 215 PTZ/-E"},
    {0x0101001b, "CQVPeriphAXIS232DPTZ", 0x0101001b, "AXIS 232D"},
    {0x0101001c, "CQVPeriphAXIS233DPTZ", 0x0101001c, "AXIS 233D"},
    {0x0101001d, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101001e, "CQVPeriphAXIS243QChild", 0x0101001e, "AXIS 243Q (x)"},
    {0x0101001f, "CQVPeriphAXIS209MFD", 0x0101001f, "AXIS 209MFD/MFD-R"},
    {0x01010020, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010021, "CQVPeriphAXISM1031W", 0x01010021, "AXIS M1031-W"},
    {0x01010022, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010023, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010024, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010025, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010026, "CQVPeriphAXIS2400PlusChild", 0x01010026, "AXIS 2400+ (x)"},
    {0x01010027, "CQVPeriphAXIS241QChild", 0x01010027, "AXIS 241Q (x)"},
    {0x01010028, "CQVPeriphAXIS247SChild", 0x01010028, "AXIS 247S (x)"},
    {0x01010029, "CQVPeriphAXIS241SChild", 0x01010029, "AXIS 241S (x)"},
    {0x0101002a, "CQVPeriphAXIS243SAChild", 0x0101002a, "AXIS 243SA (x)"},
    {0x0101002b, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101002c, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101002d, "CQVPeriphAXIS240QChild", 0x0101002d, "AXIS 240Q (x)"},
    {0x0101002e, "CQVPeriphAXIS211A", 0x0101002e, "AXIS 211A/W"},
    {0x0101002f, "CQVPeriphAXIS210A", 0x0101002f, "AXIS 210A"},
    {0x01010030, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010031, "CQVPeriphAXIS241QAChild", 0x01010031, "AXIS 241QA (x)"},
    {0x01010032, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010033, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010034, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010035, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010036, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010037, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010038, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010039, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101003a, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101003b, "CQVPeriphAXISM1054", 0x0101003b, "AXIS M1054"},
    {0x0101003c, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101003d, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101003e, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101003f, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010040, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010041, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010042, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010043, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010044, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010045, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010046, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010047, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010048, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010049, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101004a, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101004b, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101004c, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101004d, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101004e, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101004f, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010050, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010051, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010052, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010053, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010054, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010055, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010056, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010057, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010058, "CQVPeriphAXISM3007", 0x01010058, "AXIS M3007/-P/-PV"},
    {0x01010059, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101005a, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101005b, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101005c, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101005d, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101005e, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101005f, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010060, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010061, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010062, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010063, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010064, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010065, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010066, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010067, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010068, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010069, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101006a, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101006b, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101006c, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101006d, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101006e, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x0101006f, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010070, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010071, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010072, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010073, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010074, "CQVPeriphAXIS_Universal", 0x01010074, "AXIS (VAPIX V3.0)"},
    {0x01010075, "CQVPeriphAXISQ6000", 0x01010075, "AXIS Q6000-E"},
    {0x01010076, "CQVPeriphAXISA8004", 0x01010076, "AXIS A8004-VE"},
    {0x01010077, "CQVPeriphAXISM3027", 0x01010077, "AXIS M3027-PVE"},
    {0x01010078, "CQVPeriphAXISA8105", 0x01010078, "AXIS A8105-E"},
    {0x01010079, "CQVPeriphAXISQ3708", 0x01010079, "AXIS Q3708-PVE"},
    {0x02010004, "CQVPeriphAXISQ7406", 0x02010004, "AXIS Q7406"},
    {0x02010005, "CQVPeriphAXIS243Q", 0x02010005, "AXIS 243Q"},
    {0x02010008, "CQVPeriphAXIS2400Plus", 0x02010008, "AXIS 2400+"},
    {0x02010009, "CQVPeriphAXIS241Q", 0x02010009, "AXIS 241Q"},
    {0x0201000a, "CQVPeriphAXIS247S", 0x0201000a, "AXIS 247S"},
    {0x0201000b, "CQVPeriphAXIS241S", 0x0201000b, "AXIS 241S"},
    {0x0201000c, "CQVPeriphAXIS243SA", 0x0201000c, "AXIS 243SA"},
    {0x0201000d, "CQVPeriphAXISM7001", 0x0201000d, "AXIS M7001"},
    {0x0201000e, "CQVPeriphAXIS240Q", 0x0201000e, "AXIS 240Q"},
    {0x0201000f, "CQVPeriphAXIS241QA", 0x0201000f, "AXIS 241QA"},
    {0x02010010, "CQVPeriphAXISQ7401", 0x02010010, "AXIS Q7401"},
    {0x02010011, "CQVPeriphAXISQ7404", 0x02010011, "AXIS Q7404"},
    {0x02010012, "CQVPeriphAXISQ7414", 0x02010012, "AXIS Q7414"},
    {0x02010013, "CQVPeriphAXISM7014", 0x02010013, "AXIS M7014"},
    {0x02010014, "CQVPeriphAXISM7010", 0x02010014, "AXIS M7010"},
    {0x02010015, "CQVPeriphAXISP7210", 0x02010015, "AXIS P7210 - 4 channels"},
    {0x02010016, "CQVPeriphAXISP7214", 0x02010016, "AXIS P7214"},
    {0x02010017, "CQVPeriphAXISP7224", 0x02010017, "AXIS P7224"},
    {0x02010018, "CQVPeriphAXISQ7411", 0x02010018, "AXIS Q7411"},
    {0x02010019, "CQVPeriphAXISQ7424", 0x02010019, "AXIS Q7424-R"},
    {0x0201001a, "CQVPeriphAXIS_ServeurUniversal", 0x0201001a, "AXIS (VAPIX V3.0)"},
    {0x04020001, "CQVPeriphAXISP8221", 0x04020001, "AXIS P8221"},
};

std::unique_ptr<CQVPeriphAXIS> MakeModel(std::string_view className)
{
    const TAxisRow* row = FindAxisRow(className);
    EXPECT_NE(row, nullptr) << className;
    return row ? MakeAxisDevice(*row) : nullptr;
}

TEST(AxisFactory, GivesEachCodeItsClassTypeAndName)
{
    test::ExpectFactoryRows(kAxisRows, BrandIndex::Axis);
}

TEST(AxisFactory, FindsTheDriverOfAnAnnouncedModel)
{
    struct TCase
    {
        std::string_view model;
        std::string_view className;
        std::string_view name;
    };
    for (const TCase& each :
         {TCase{"AXIS 211W", "CQVPeriphAXIS211A", "AXIS 211A/W"}, TCase{"AXIS 243Q Blade", "CQVPeriphAXIS243Q", "AXIS 243Q"},
          TCase{"AXIS M3007-PV", "CQVPeriphAXISM3007", "AXIS M3007/-P/-PV"},
          TCase{"AXIS Q3708-PVE Mk II", "CQVPeriphAXISQ3708", "AXIS Q3708-PVE"},
          TCase{"AXIS Q7414", "CQVPeriphAXIS_ServeurUniversal", "AXIS Q7414"},
          TCase{"AXIS P1344", "CQVPeriphAXIS_Universal", "AXIS P1344"}})
    {
        const auto device = GetDeviceFactory().CreateByModel(BrandIndex::Axis, each.model);
        ASSERT_NE(device, nullptr) << each.model;
        EXPECT_EQ(device->GetClassName(), each.className);
        EXPECT_EQ(device->GetTypeName(), each.name);
    }
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Axis, "AXIS 2400"), nullptr);
}

TEST(AxisFactory, ListsEachRealModelOnceInTheCatalogue)
{
    const std::vector<PeriphType> listed = GetDeviceFactory().GetCatalogueTypeCodes();
    const auto shows = [&](PeriphType code) { return std::ranges::count(listed, code) == 1; };
    for (const PeriphType code : {0x01010074u, 0x0201001au, 0x02010013u, 0x02010011u, 0x01010005u, 0x01010058u, 0x01010076u})
        EXPECT_TRUE(shows(code)) << std::hex << code;
    for (const PeriphType code : {0x01010035u, 0x0101002du, 0x01010052u, 0x01010007u, 0x01010024u, 0x0101001du})
        EXPECT_FALSE(shows(code)) << std::hex << code;
    std::map<std::pair<uint32_t, std::string>, int> names;
    for (const PeriphType code : listed)
    {
        if (GetBrandIndexOfType(code) == BrandIndex::Axis)
            ++names[{code >> 24, test::Create(code)->GetTypeName()}];
    }
    for (const auto& [name, count] : names)
        EXPECT_EQ(count, 1) << name.second;
}

TEST(AxisFactory, LendsATemplatesCapabilitiesToTheUniversalDriver)
{
    const auto device = test::Create(0x01010035); // a P1346
    EXPECT_TRUE(device->IsConfigured());
    EXPECT_TRUE(device->IsAutoDetecting());
    EXPECT_THAT(test::ListSizes(*device, 0, kCodecH264).front(), "2048x1536");
    EXPECT_EQ(device->GetDescriptor().audioIn.channelCount, 1);
    EXPECT_EQ(device->GetDescriptor().io.inputs, 1);
    EXPECT_EQ(device->GetDescriptor().identity.testedFirmware, "");

    const auto alias = test::Create(0x01010024);
    EXPECT_EQ(alias->GetClassName(), "CQVPeriphAXIS_Universal");
    EXPECT_THAT(test::ListSizes(*alias, 1, kCodecMPEG4), ElementsAre("640x480", "480x360", "320x240"));
}

TEST(AxisModels, InheritWhatTheirRowLeavesAndEmptyWhatItClears)
{
    struct TCase
    {
        std::string_view className;
        std::string_view firmware;
    };
    for (const TCase& each :
         {TCase{"CQVPeriphAXISM1054", "5.21"}, TCase{"CQVPeriphAXISM1033W", ""}, TCase{"CQVPeriphAXISM1034W", ""},
          TCase{"CQVPeriphAXISP1346", "5.40.9.4"}, TCase{"CQVPeriphAXISP1347", ""}, TCase{"CQVPeriphAXISP5512", "5.50beta3"},
          TCase{"CQVPeriphAXISP5522", ""}, TCase{"CQVPeriphAXISP5534", ""}, TCase{"CQVPeriphAXISP3304", "5.40.9.2"},
          TCase{"CQVPeriphAXIS233DPTZ", "4.48"}})
        EXPECT_EQ(MakeModel(each.className)->GetDescriptor().identity.testedFirmware, each.firmware) << each.className;

    const auto m207w = MakeModel("CQVPeriphAXIS207W");
    const auto m207mw = MakeModel("CQVPeriphAXIS207MW");
    EXPECT_TRUE(m207w->GetDescriptor().HasAudioOut());
    EXPECT_TRUE(m207mw->GetDescriptor().HasAudioIn());
    EXPECT_FALSE(m207mw->GetDescriptor().HasAudioOut());
    EXPECT_EQ(m207mw->CreateAudioSpeaker(), nullptr);
    EXPECT_THAT(MakeModel("CQVPeriphAXIS212")->GetDescriptor().video.rotations.GetValues(), IsEmpty());
    EXPECT_THAT(MakeModel("CQVPeriphAXIS213PTZ")->GetDescriptor().video.rotations.GetValues(), ElementsAre(0, 180));
    EXPECT_THAT(MakeModel("CQVPeriphAXISP1311")->GetDescriptor().video.rotations.GetValues(), ElementsAre(0, 90, 180, 270));
    EXPECT_THAT(test::ListSizes(*MakeModel("CQVPeriphAXISM1033W"), 0, kCodecH264), testing::Contains("380x270"));
    EXPECT_EQ(test::ListSizes(*MakeModel("CQVPeriphAXISM1034W"), 0, kCodecMJPEG).size(), 11u);
    EXPECT_EQ(test::ListSizes(*MakeModel("CQVPeriphAXISM5014"), 0, kCodecMJPEG).size(), 13u);
    EXPECT_THAT(test::ListSizes(*MakeModel("CQVPeriphAXISP1355"), 1, kCodecH264),
                ElementsAre("1920x1080", "1280x960", "1280x800", "1024x768", "800x600", "800x450", "640x480", "640x360",
                            "480x360", "480x270", "320x240", "320x180", "240x180", "176x144", "160x120", "160x90"));
    EXPECT_EQ(MakeModel("CQVPeriphAXISM1114")->GetDescriptor().video.codecs.size(), 4u);
    EXPECT_EQ(test::ListSizes(*MakeModel("CQVPeriphAXISM1114"), 0, kCodecMJPEG).size(), 26u);
}

TEST(AxisModels, AnswerTheCapabilitiesOfTheirGeneration)
{
    const auto g2 = MakeModel("CQVPeriphAXIS2100");
    const auto g4 = MakeModel("CQVPeriphAXIS205");
    EXPECT_EQ(g2->GetDescriptor().video.streamCount, 1);
    EXPECT_EQ(g4->GetDescriptor().video.streamCount, 2);
    EXPECT_EQ(MakeModel("CQVPeriphAXIS")->GetMjpegPath(), "");
    EXPECT_EQ(g2->GetMjpegPath(), "/axis-cgi/mjpg/video.cgi?");

    const auto mpeg = MakeModel("CQVPeriphAXIS209FD");
    const TVideoCodecCaps& mjpeg = FindVideoCodecCaps(mpeg->GetDescriptor().video, 0, kCodecMJPEG);
    const TVideoCodecCaps& mpeg4 = FindVideoCodecCaps(mpeg->GetDescriptor().video, 0, kCodecMPEG4);
    EXPECT_THAT(mjpeg.maxBitRates.GetValues(), IsEmpty());
    EXPECT_FALSE(mjpeg.gov);
    EXPECT_TRUE(mpeg4.gov);
    EXPECT_THAT(mpeg4.maxBitRates.GetValues(), ElementsAre(0, 10240, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32));
    EXPECT_EQ(mpeg4.maxBitRateRange, (TValueRange{0, 10240}));
    EXPECT_THAT(mjpeg.qualities.GetValues(), ElementsAre(70, 50, 30));
    EXPECT_THAT(FindVideoCodecCaps(MakeModel("CQVPeriphAXISP1311")->GetDescriptor().video, 0, kCodecH264).qualities.GetValues(),
                ElementsAre(90, 70, 50, 30, 10));
    EXPECT_EQ(mjpeg.frameRates.GetValues().size(), 27u);

    const auto audio = MakeModel("CQVPeriphAXISM1054");
    EXPECT_THAT(FindAudioCodecCaps(audio->GetDescriptor().audioIn, kCodecG726).bitRates.GetValues(), ElementsAre(32000, 24000));

    const auto m243q = MakeModel("CQVPeriphAXIS243Q");
    EXPECT_EQ(m243q->GetDescriptor().io, TIOCaps{});
    EXPECT_EQ(MakeModel("CQVPeriphAXIS241Q")->GetDescriptor().io, (TIOCaps{.inputs = 4, .outputs = 4}));
    EXPECT_FALSE(MakeModel("CQVPeriphAXIS247SChild")->GetDescriptor().HasPTZ());
    EXPECT_TRUE(MakeModel("CQVPeriphAXIS243SAChild")->GetDescriptor().HasPTZ());
    EXPECT_EQ(MakeModel("CQVPeriphAXISM7010")->GetDescriptor().video.channelCount, 16);
    EXPECT_EQ(MakeModel("CQVPeriphAXISM7014")->GetDescriptor().video.channelCount, 4);
    EXPECT_FALSE(MakeModel("CQVPeriphAXISM7014")->OffersDefaultParameters());
    EXPECT_EQ(MakeModel("CQVPeriphAXISP3344")->GetParamUpdateQuery(), "?action=update&root.PTZ.ImageSource.I0.PTZEnabled=false");
}

TEST(AxisModels, CreateTheObjectsOfTheirGeneration)
{
    const auto g4 = MakeModel("CQVPeriphAXIS207W");
    g4->SetAddress("127.0.0.1");
    EXPECT_EQ(g4->CreateVideo(kCodecMJPEG, 0)->GetClassName(), "CQVVideoAXIS");
    EXPECT_EQ(g4->CreateVideo(kCodecMPEG4, 0)->GetClassName(), "CQVVideoAXISMPEG");
    EXPECT_EQ(g4->CreateVideo(kCodecH264, 0)->GetClassName(), "CQVVideoBasic");
    EXPECT_EQ(g4->CreateAudio(), nullptr); // its receive request is not known
    EXPECT_EQ(g4->CreateModuleIO()->GetClassName(), "CQVModuleIOAxis");

    const auto g5 = MakeModel("CQVPeriphAXISP1311");
    EXPECT_EQ(g5->CreateVideo(kCodecMJPEG, 0)->GetClassName(), "CQVVideoAXIS_5xx");
    EXPECT_EQ(g5->CreateAudio()->GetClassName(), "CQVAudioAxis");
    EXPECT_EQ(g5->CreateAudioSpeaker()->GetClassName(), "CQVAudioSpeakerAxis");
    EXPECT_EQ(g5->CreateModuleIO()->GetClassName(), "CQVModuleIOAxis_5xx");
    EXPECT_EQ(MakeModel("CQVPeriphAXISQ6032")->CreatePTZ()->GetClassName(), "CQVPTZHTTP2");
    EXPECT_EQ(MakeModel("CQVPeriphAXISM1054")->CreateModuleIO()->GetClassName(), "CQVModuleIOAxisM1054");

    const auto noVideo = MakeModel("CQVPeriphAXISP8221");
    EXPECT_EQ(noVideo->CreateVideo(kCodecMJPEG, 0), nullptr);
    EXPECT_EQ(noVideo->CreateAudio(), nullptr);
    noVideo->CreateObjects(true);
    EXPECT_EQ(noVideo->GetModuleIOList().GetHead()->GetClassName(), "CQVModuleIOAxis_5xx");
    EXPECT_TRUE(noVideo->GetVideoList(0)->IsEmpty());
}

TEST(AxisServers, MakeTheirChannelsWithTheirClassAndIndex)
{
    const auto server = MakeModel("CQVPeriphAXIS241Q");
    CQVPeriphBasic* child = server->CreateChild(2);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetClassName(), "CQVPeriphAXIS241QChild");
    EXPECT_EQ(child->GetParent(), server.get());
    EXPECT_EQ(child->GetChannelIndex(), 2);
    EXPECT_TRUE(child->IsChannel());
    EXPECT_FALSE(child->CanIP());
    EXPECT_EQ(server->GetChildList()->GetAt(server->GetChildList()->GetSize() - 1), child);

    const auto q7406 = MakeModel("CQVPeriphAXISQ7406");
    q7406->CreateObjects(true);
    ASSERT_EQ(q7406->GetChildList()->GetSize(), 6);
    EXPECT_FALSE(q7406->CanIP());
    EXPECT_TRUE(q7406->GetChildList()->GetAt(5)->CanIP());
    EXPECT_EQ(q7406->GetChildList()->GetAt(5)->GetChannelIndex(), 5);

    for (const auto& [className, heard] :
         {std::pair{"CQVPeriphAXISP7214", std::array{1, 1, 0, 0}}, std::pair{"CQVPeriphAXISP7224", std::array{0, 0, 0, 0}}})
    {
        const auto p72 = MakeModel(className);
        p72->CreateObjects(true);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(p72->GetChildList()->GetAt(channel)->GetDescriptor().audioIn.channelCount, heard[channel]) << className;
    }

    const auto m7010 = MakeModel("CQVPeriphAXISM7010");
    m7010->CreateObjects(true);
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_TRUE(m7010->IsChannelUsed(channel));
}

TEST(AxisServers, KeepTheirChannelsCamerasOverTwoSavesAndLoads)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphBasic* server = devices.Add(test::Create(0x02010013)); // an M7014
    server->SetUseSecondStream(true);
    server->CreateObjects(true);
    server->ApplySettings();
    for (int round = 0; round < 2; ++round)
    {
        CQVTVX tree;
        devices.SaveConfig(tree);
        devices.LoadConfig(tree);
        server = devices.GetAt(0);
    }
    ASSERT_EQ(server->GetChildList()->GetSize(), 4);
    for (int channel = 0; channel < 4; ++channel)
    {
        CQVPeriphBasic& child = *server->GetChildList()->GetAt(channel);
        const std::string camera = "&camera=" + std::to_string(child.GetChannelIndex() + 1);
        EXPECT_TRUE(child.IsChannel());
        for (const int stream : {0, 1})
        {
            // The first camera is the one that a stream without a camera number gets.
            auto* video = dynamic_cast<CQVVideoAXIS_5xx*>(child.GetVideoList(stream)->GetHead());
            ASSERT_NE(video, nullptr) << channel << " " << stream;
            EXPECT_EQ(video->GetChannel(), child.GetChannelIndex());
            if (channel == 0)
                EXPECT_THAT(video->GetRtspUrl(), testing::Not(testing::HasSubstr("camera=")));
            else
                EXPECT_THAT(video->GetRtspUrl(), testing::HasSubstr(camera + "&")) << channel;
        }
        const auto* axis = dynamic_cast<const CQVPeriphAXIS*>(&child);
        ASSERT_NE(axis, nullptr);
        EXPECT_THAT(axis->BuildPtzMoveRequest({PTZMoveKind::Continuous, 1, 0, 0}, nullptr), testing::HasSubstr(camera + "&"));
    }
}

struct TMoveCase
{
    std::string_view className;
    TPTZMove move;
    int channelId;
    int streamId;
    std::string_view request;
};

TEST(AxisPtz, BuildsTheRequestsOfEachMove)
{
    const TMoveCase kCases[] = {
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Relative, 1000, -500, 500},
         -1,
         0,
         "/axis-cgi/com/ptz.cgi?rpan=360&rtilt=-180&rzoom=4999&speed=100"},
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Relative, 1, 1, 1},
         -1,
         0,
         "/axis-cgi/com/ptz.cgi?rpan=0&rtilt=0&rzoom=9&speed=100"},
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Center, 500, 500, 100},
         -1,
         0,
         "/axis-cgi/com/ptz.cgi?areazoom=500,500,990&imagewidth=1000&imageheight=1000&speed=100"},
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Center, 500, 500, -100},
         -1,
         0,
         "/axis-cgi/com/ptz.cgi?areazoom=500,500,9&imagewidth=1000&imageheight=1000&speed=100"},
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Center, 500, 500, 0},
         -1,
         0,
         "/axis-cgi/com/ptz.cgi?center=500,500&imagewidth=1000&imageheight=1000&speed=100"},
        {"CQVPeriphAXIS213PTZ", {PTZMoveKind{3}, 1, 1, 1}, -1, 0, ""},
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Relative, INT32_MAX, INT32_MIN, INT32_MAX},
         -1,
         0,
         "/axis-cgi/com/ptz.cgi?rpan=773094112&rtilt=-773094113&rzoom=2147483647&speed=100"},
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Continuous, -50, 0, 0},
         0,
         2,
         "/axis-cgi/com/ptz.cgi?&camera=2&speed=100&continuouspantiltmove=-50,0&continuouszoommove=0"},
        {"CQVPeriphAXIS213PTZ",
         {PTZMoveKind::Continuous, -50, 0, 0},
         1,
         2,
         "/axis-cgi/com/ptz.cgi?&camera=1&speed=100&continuouspantiltmove=-50,0&continuouszoommove=0"},
        {"CQVPeriphAXIS2130PTZ",
         {PTZMoveKind::Relative, 0, 0, 0},
         -1,
         0,
         "/axis-cgi/com/ptz.cgi?camera=1&rpan=0&rtilt=0&rzoom=0&speed=100"},
        {"CQVPeriphAXIS", {PTZMoveKind::Relative, 1, 1, 1}, -1, 0, ""},
    };
    for (const TMoveCase& each : kCases)
    {
        const auto device = MakeModel(each.className);
        CQVVideoBasic video;
        video.SetChannel(each.channelId);
        video.SetStreamId(each.streamId);
        EXPECT_EQ(device->BuildPtzMoveRequest(each.move, each.channelId < 0 ? nullptr : &video), each.request) << each.request;
    }

    const auto server = MakeModel("CQVPeriphAXISM7014");
    const CQVPeriphBasic* channel = server->CreateChild(2);
    EXPECT_EQ(channel->BuildPtzMoveRequest({PTZMoveKind::Continuous, -50, 0, 0}, nullptr),
              "/axis-cgi/com/ptz.cgi?&camera=3&speed=100&continuouspantiltmove=-50,0&continuouszoommove=0");
}

TEST(AxisPtz, KeepsCameraPresetsAsPositionsAndChannelPresetsOnTheServer)
{
    const test::FrenchNumbers french;
    ASSERT_TRUE(french.IsActive());
    const auto camera = MakeModel("CQVPeriphAXISQ6032");
    CQVPTZPosition preset;
    preset.SetPan(12.5f);
    preset.SetTilt(-3.0f);
    preset.SetZoom(100.0f);
    preset.SetName(std::string(40, 'p'));
    EXPECT_EQ(camera->BuildPtzGotoRequest(preset, 100, nullptr),
              "/axis-cgi/com/ptz.cgi?pan=12.500000&tilt=-3.000000&zoom=100.000000&speed=100");
    EXPECT_EQ(camera->BuildPtzSetPresetRequest(preset), "");
    EXPECT_EQ(camera->BuildPtzRemovePresetRequest(preset), "");
    EXPECT_EQ(camera->BuildPtzPositionRequest(nullptr), "/axis-cgi/com/ptz.cgi?query=position");
    preset.SetPan(std::numeric_limits<float>::quiet_NaN());
    EXPECT_THAT(camera->BuildPtzGotoRequest(preset, 100, nullptr), testing::HasSubstr("pan=0.000000&"));
    preset.SetPan(-2147483.75f);
    preset.SetTilt(400);
    preset.SetZoom(-5);
    EXPECT_THAT(camera->BuildPtzGotoRequest(preset, 100, nullptr),
                testing::HasSubstr("pan=-180.000000&tilt=180.000000&zoom=1.000000&"));
    preset.SetTilt(-3.0f);
    preset.SetZoom(100.0f);

    const auto server = MakeModel("CQVPeriphAXIS241Q");
    const CQVPeriphBasic* channel = server->CreateChild(0);
    preset.SetName(std::string(30, 'a') + "bcdefghij");
    EXPECT_EQ(channel->BuildPtzGotoRequest(preset, 100, nullptr),
              "/axis-cgi/com/ptz.cgi?&camera=1&gotoserverpresetname=" + std::string(30, 'a'));
    preset.SetName("Porte d'entrée");
    EXPECT_EQ(channel->BuildPtzSetPresetRequest(preset),
              "/axis-cgi/com/ptz.cgi?&camera=1&setserverpresetname=Porte%20d%27entr%e9e");
    EXPECT_THAT(channel->BuildPtzRemovePresetRequest(preset), testing::HasSubstr("removeserverpresetname=Porte"));
    EXPECT_EQ(channel->BuildPtzPositionRequest(nullptr), "");
    preset.SetName("");
    EXPECT_EQ(channel->BuildPtzGotoRequest(preset, 100, nullptr), "");
    EXPECT_EQ(channel->BuildPtzSetPresetRequest(preset), "");
}

TEST(AxisPtz, ReadsAPositionOnlyWithItsThreeLineEnds)
{
    const test::FrenchNumbers french;
    const auto camera = MakeModel("CQVPeriphAXISQ6032");
    CQVPTZPosition preset;
    camera->ReadPtzPositionReply("pan=10.5\r\ntilt=-2\nzoom=1\n", preset);
    EXPECT_TRUE(preset.IsValid());
    EXPECT_EQ(preset.GetPan(), 10.5f);
    EXPECT_EQ(preset.GetTilt(), -2.0f);
    EXPECT_EQ(preset.GetZoom(), 1.0f);

    CQVPTZPosition cut;
    camera->ReadPtzPositionReply("pan=7\ntilt=3", cut);
    EXPECT_FALSE(cut.IsValid());
    EXPECT_EQ(cut.GetPan(), 7.0f);
    EXPECT_EQ(cut.GetTilt(), 0.0f);
}

struct TStreamCase
{
    int channelId;
    int streamId;
    TVideoSettings settings;
    bool defaults;
    std::string_view path;
};

TVideoSettings Settings(std::string codec, std::string size, int quality, int rotation, int frameRate)
{
    TVideoSettings settings{.codec = std::move(codec), .rotation = rotation, .quality = quality, .frameRate = frameRate};
    settings.resolutionText = std::move(size);
    return settings;
}

TEST(AxisStreams, AskForTheirCameraAndSettings)
{
    const auto device = MakeModel("CQVPeriphAXIS207");
    const TStreamCase kCases[] = {
        {1, 0, Settings("MJPEG", "640x480", 50, 0, 10), false,
         "/axis-cgi/mjpg/video.cgi?&camera=2&resolution=640x480&compression=50&rotation=0&fps=10"},
        {0, 0, Settings("MJPEG", "320x240", 30, 180, 0), false,
         "/axis-cgi/mjpg/video.cgi?resolution=320x240&compression=70&rotation=180&fps=0"},
        {0, 3, Settings("MJPEG", "320x240", 90, 90, 5), false,
         "/axis-cgi/mjpg/video.cgi?&camera=3&resolution=320x240&compression=50&rotation=90&fps=5"},
        {2, 3, Settings("MJPEG", "320x240", 70, 0, 100005), false,
         "/axis-cgi/jpg/image.cgi?&camera=3&resolution=320x240&compression=30&rotation=0"},
        {1, 0, Settings("MJPEG", "640x480", 50, 0, 10), true, "/axis-cgi/mjpg/video.cgi?&camera=2&"},
    };
    for (const TStreamCase& each : kCases)
    {
        device->SetDefaultParameters(each.defaults);
        CQVVideoAXIS video;
        video.SetDevice(device.get());
        video.SetChannel(each.channelId);
        video.SetStreamId(each.streamId);
        video.GetSettings() = each.settings;
        EXPECT_EQ(video.GetStreamRequest().path, each.path);
    }
}

TEST(AxisStreams, SetUpTheOlderMpeg4StreamOfItsOwnCamera)
{
    const auto device = MakeModel("CQVPeriphAXIS241Q");
    CQVVideoAXISMPEG video;
    video.SetDevice(device.get());
    video.SetChannel(2);
    video.GetSettings() = Settings("MPEG-4", "4CIF", 10, 270, 25);
    video.GetSettings().gov = 0;
    video.GetSettings().maxBitRate = 2048;
    video.GetSettings().cbrBitRate = 1024;
    video.GetSettings().vbrQuality = 50;
    video.GetSettings().cbrPriority = false;
    EXPECT_EQ(video.GetRtspUrl(), "/mpeg4/3/media.amp?");
    const std::optional<TDeviceRequest> request = video.GetConfigRequest(0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/axis-cgi/admin/param.cgi?");
    EXPECT_EQ(request->body, "Image.I2.Appearance.Resolution=4CIF&Image.I2.Appearance.Compression=50"
                             "&Image.I2.Appearance.Rotation=0&Image.I2.Stream.FPS=25&Image.I2.MPEG.PCount=0"
                             "&Image.I2.RateControl.MaxBitrate=2048&Image.I2.RateControl.Mode=cbr"
                             "&Image.I2.RateControl.TargetBitrate=1024&Image.I2.RateControl.Priority=quality&action=update");
    EXPECT_FALSE(video.GetConfigRequest(1));

    video.SetChannel(0);
    video.GetSettings().vbr = true;
    video.GetSettings().gov = 30;
    EXPECT_EQ(video.GetRtspUrl(), "/mpeg4/media.amp?");
    EXPECT_THAT(video.GetConfigRequest(0)->body, testing::StartsWith("Image.I0."));
    EXPECT_THAT(video.GetConfigRequest(0)->body,
                testing::HasSubstr("PCount=29&Image.I0.RateControl.MaxBitrate=2048&Image.I0.RateControl.Mode=vbr"
                                   "&Image.I0.RateControl.Priority=none&action"));
    device->SetDefaultParameters(true);
    EXPECT_FALSE(video.GetConfigRequest(0));
}

TEST(AxisStreams, PutEverySettingOfTheMediaStreamInItsUrl)
{
    const auto device = MakeModel("CQVPeriphAXISP1311");
    CQVVideoAXIS_5xx video;
    video.SetDevice(device.get());
    video.GetSettings() = Settings("H.264", "640x480", 10, 90, 100005);
    video.GetSettings().gov = 32;
    video.GetSettings().maxBitRate = 4096;
    video.GetSettings().cbrBitRate = 2048;
    video.GetSettings().cbrPriority = true;
    video.SetStreamId(2);
    video.SetCarriesAudioIn(false);
    EXPECT_EQ(video.GetRtspUrl(), "/axis-media/media.amp?videocodec=h264&camera=2&audio=0&resolution=640x480&compression=90"
                                  "&rotation=90&fps=100005&videokeyframeinterval=32&videomaxbitrate=4096&videobitrate=2048"
                                  "&videobitratepriority=framerate");
    EXPECT_FALSE(video.GetConfigRequest(0));

    CQVAudioBasic* audio = device->CreateAudio();
    audio->SetSettings({.codec = std::string(kCodecG711Mu), .frequency = 8000, .bitRate = 64000});
    video.SetCarriesAudioIn(true);
    video.GetSettings() = Settings("MJPEG", "320x240", 90, 0, 12);
    EXPECT_EQ(video.GetRtspUrl(),
              "/axis-media/media.amp?videocodec=jpeg&camera=2&audio=1&audiochannel=1&resolution=320x240&compression=20"
              "&rotation=0&fps=12");
    const std::optional<TDeviceRequest> request = video.GetConfigRequest(0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path + request->body,
              "/axis-cgi/admin/param.cgi?action=update&Audio.A0.Enabled=yes&AudioSource.A0.AudioEncoding=g711"
              "&AudioSource.A0.BitRate=64000&AudioSource.A0.SampleRate=8000");
    EXPECT_FALSE(video.GetConfigRequest(1));
    device->SetDefaultParameters(true);
    EXPECT_EQ(video.GetRtspUrl(), "/axis-media/media.amp?videocodec=jpeg&camera=2&audio=1&audiochannel=1");
    EXPECT_EQ(video.GetConfigRequest(0)->body, "action=update&Audio.A0.Enabled=yes&AudioSource.A0.AudioEncoding=g711");
}

} // namespace
