// The ACTi, Arecont, AVTECH and Digitus, Basler, Brickcom, D-Link and Dynsa drivers: every type code, what it offers and
// keeps, the model names that find them, the video servers, and the D-Link interface detection against the simulated camera.
#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/Audio/QVAudioSpeakerBasic.h"
#include "Periphs/Drivers/DLink/QVPeriphDLink.h"
#include "Periphs/QVListPeriphBasic.h"
#include "StreamAccess.h"
#include "System/Config/QVTVX.h"
#include "support/VendorCamera.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace
{

constexpr PeriphType kAcd2400 = 0x02040001, kActiServer = 0x02040002;

std::vector<PeriphType> AllCodes()
{
    std::vector<PeriphType> codes;
    for (PeriphType model = 0x01; model <= 0x16; ++model)
        codes.push_back(0x01130000 + model);
    for (PeriphType model = 1; model <= 6; ++model)
        codes.push_back(0x010a0000 + model);
    for (PeriphType model = 1; model <= 4; ++model)
        codes.push_back(0x01150000 + model);
    for (const PeriphType model : {0x03, 0x04, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x0e, 0x0f, 0x11, 0x12, 0x13, 0x14})
        codes.push_back(0x01050000 + model);
    codes.insert(codes.end(), {kAcd2400, kActiServer, 0x01120001, 0x01120002, 0x01230001, 0x01180001, 0x011a0002});
    return codes;
}

bool IsServer(PeriphType type)
{
    return type == kAcd2400 || type == kActiServer;
}

// The rows with sound, and the class of their talk-back.
const std::map<PeriphType, std::string_view> kTalkBack{
    {0x01130014, "CQVAudioSpeakerACTi"},        {0x01130015, "CQVAudioSpeakerACTi"},
    {0x01130016, "CQVAudioSpeakerACTi"},        {kActiServer, "CQVAudioSpeakerACTi"},
    {0x01050012, "CQVAudioSpeakerDLinkNIPCAM"}, {0x01050013, "CQVAudioSpeakerDLinkNIPCAM"},
    {0x01050014, "CQVAudioSpeakerDLinkNIPCAM"},
};
const std::set<PeriphType> kListenOnly{0x01150001, 0x01150002, 0x01150003, 0x01150004, 0x01120001, 0x01120002};

TEST(VendorDrivers, EveryCodeIsMadeAndOffersOnlyWhatIsBuilt)
{
    const std::vector<PeriphType> codes = AllCodes();
    ASSERT_EQ(codes.size(), 52u);
    for (const PeriphType type : codes)
    {
        SCOPED_TRACE(testing::Message() << std::hex << type);
        const std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetTypeCode(), type);
        EXPECT_FALSE(device->GetDisplayName().empty());
        const CQVPeriphDescriptor& descriptor = device->GetDescriptor();
        EXPECT_FALSE(descriptor.HasPTZ());
        EXPECT_FALSE(descriptor.HasIO());
        EXPECT_EQ(device->OffersDefaultParameters(), !IsServer(type));
        EXPECT_EQ(descriptor.audioIn.channelCount > 0, kTalkBack.contains(type) || kListenOnly.contains(type));
        EXPECT_EQ(descriptor.audioOut.channelCount > 0, kTalkBack.contains(type));

        // The defaults lie in the lists, and the camera keeps its own encoder settings.
        const TVideoSettings& first = device->GetVideoSettings(0);
        const TVideoCodecCaps& caps = FindVideoCodecCaps(descriptor.video, 0, first.codec);
        EXPECT_TRUE(caps.supported);
        EXPECT_TRUE(CapabilityListContains(first.resolution, caps.resolutions)) << first.resolutionText;
        EXPECT_FALSE(device->UsesSecondStream());
        EXPECT_TRUE(device->RebuildsSecondStream());
        for (const int32_t rate : caps.frameRates.GetValues())
            EXPECT_LT(rate, kSlowFrameRateBase);
        if (!IsServer(type))
        {
            EXPECT_TRUE(device->UsesDefaultParameters());
            for (const std::string_view codec : kVideoCodecs)
            {
                if (!descriptor.HasVideoCodec(0, codec))
                    continue;
                const auto made = test::MakeDevice(type, codec, true);
                const CQVVideoBasic* video = made->GetVideoList(0)->GetHead();
                ASSERT_NE(video, nullptr) << codec;
                EXPECT_NE(video->GetClassName(), "CQVVideoBasic") << codec;
            }
        }
        if (const auto talk = kTalkBack.find(type); talk != kTalkBack.end() && !IsServer(type))
        {
            ASSERT_NE(device->CreateAudioSpeaker(), nullptr);
            EXPECT_EQ(device->GetSpeakerList().GetHead()->GetClassName(), talk->second);
        }
        if (descriptor.audioIn.channelCount > 0 && !IsServer(type))
        {
            ASSERT_NE(device->CreateAudio(), nullptr);
            EXPECT_EQ(device->GetAudioList().GetHead()->GetClassName(), "CQVAudioGeneric");
        }
    }
}

TEST(VendorDrivers, KeepEverythingOverSavesAndLoads)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    std::vector<std::string> before;
    const auto describe = [](const CQVPeriphBasic& device) {
        std::ostringstream text;
        text << std::hex << device.GetTypeCode() << std::dec << " " << device.UsesDefaultParameters();
        const auto streams = [&](const CQVPeriphBasic& owner) {
            if (const CQVVideoBasic* video = owner.GetVideoList(0)->GetHead())
                text << " " << video->GetClassName() << " " << video->GetGUID().ToString() << " " << video->GetPort() << " "
                     << video->GetStreamId() << " " << video->GetChannel() << " " << video->GetSettings().resolutionText << " "
                     << video->GetSettings().frameRate;
        };
        streams(device);
        if (const CQVListPeriphBasic* channels = device.GetChildList())
        {
            text << " channels " << channels->GetSize();
            for (const auto& channel : *channels)
                streams(*channel);
        }
        return text.str();
    };
    for (const PeriphType type : AllCodes())
    {
        std::unique_ptr<CQVPeriphBasic> device = GetDeviceFactory().CreateByType(type);
        device->SetDefaultParameters(false);
        CQVPeriphBasic* added = devices.AddWithObjects(std::move(device), true);
        added->GetVideoSettings(0).frameRate = 5;
        added->ApplySettings();
        before.push_back(describe(*added));
    }
    for (int round = 0; round < 2; ++round)
    {
        CQVTVX tree;
        devices.SaveConfig(tree);
        devices.LoadConfig(tree);
    }
    std::vector<std::string> after;
    for (const auto& device : devices)
        after.push_back(describe(*device));
    EXPECT_EQ(after, before);
}

TEST(VendorDrivers, VideoServersStreamFromTheirChannels)
{
    for (const PeriphType type : {kAcd2400, kActiServer})
    {
        const auto server = GetDeviceFactory().CreateByType(type);
        EXPECT_EQ(server->CreateVideo(kCodecH264, 0), nullptr);
        server->CreateObjects(true);
        ASSERT_EQ(server->GetChildList()->GetSize(), 4);
        EXPECT_EQ(server->GetVideoList(0)->GetHead(), nullptr);
    }
    const auto acd2400 = GetDeviceFactory().CreateByType(kAcd2400);
    acd2400->CreateObjects(true);
    CQVPeriphBasic& third = *acd2400->GetChildList()->GetAt(2);
    EXPECT_EQ(third.GetTypeCode(), 0x0113000eu);
    EXPECT_EQ(third.GetVideoList(0)->GetHead()->GetPort(), 6052);

    const auto universal = GetDeviceFactory().CreateByType(kActiServer);
    universal->SetDefaultParameters(false);
    universal->CreateObjects(true);
    CQVPeriphBasic& first = *universal->GetChildList()->GetAt(0);
    first.SetDefaultParameters(false);
    first.ApplySettings();
    CQVVideoBasic& video = *first.GetVideoList(0)->GetHead();
    EXPECT_EQ(video.GetClassName(), "CQVVideoACTiUniversal");
    EXPECT_EQ(video.GetChannel(), 1);
    EXPECT_EQ(test::GetVideoTarget(video), "/channel1/stream1");
    EXPECT_THAT(test::ListConfigRequests(video).at(0), HasSubstr("&CHANNEL=1&STREAM=1&"));
}

TEST(VendorDrivers, AreFoundByTheModelNamesThatCamerasAnnounce)
{
    struct TFound
    {
        BrandIndex brand;
        std::string_view model;
        PeriphType type; // 0: none
        std::string_view name;
    };
    const TFound rows[] = {
        {BrandIndex::ACTi, "ACM1431", 0x0113000a, "ACTi ACM-1431P"},
        {BrandIndex::ACTi, "ACD2400", kAcd2400, "ACTi ACD-2400"},
        {BrandIndex::ACTi, "KCM8111", 0x01130016, "ACTi KCM-8111"},
        {BrandIndex::ACTi, "V22", kActiServer, "ACTi video server"},
        {BrandIndex::ACTi, "KCM-5611", 0x01130014, "ACTi - KCM-5611"},
        {BrandIndex::Basler, "BIP-2 640c", 0x01230001, "Basler BIP2-640c-dn"},
        {BrandIndex::Brickcom, "VD-100Ae", 0x01180001, "Brickcom VD-100Ae"},
        {BrandIndex::Brickcom, "VD-100A", 0, ""},
        {BrandIndex::DLink, "PT7137", 0x01050003, "D-Link DCS-5220"},
        {BrandIndex::DLink, "DCS-2121", 0x01050004, "D-Link DCS-2121"},
        {BrandIndex::DLink, "DCS-6815-HD", 0x01050014, "D-Link DCS-6815"},
        {BrandIndex::DLink, "DCS-4701E", 0x01070001, "D-Link DCS-4701E"},
        {BrandIndex::DLink, "DCS-9999", 0, ""},
        {BrandIndex::Arecont, "AV3100M", 0, ""},
        {BrandIndex::Dynsa, "Dynlan", 0, ""},
    };
    for (const TFound& row : rows)
    {
        const auto device = GetDeviceFactory().CreateByModel(row.brand, row.model);
        if (row.type == 0)
        {
            EXPECT_EQ(device, nullptr) << row.model;
            continue;
        }
        ASSERT_NE(device, nullptr) << row.model;
        if (row.type != 0x01070001)
        {
            EXPECT_EQ(device->GetTypeCode(), row.type) << row.model;
        }
        EXPECT_EQ(device->GetTypeName(), row.name) << row.model;
    }
}

// The D-Link universal driver asks the camera which interface it speaks.
class DLinkDetection : public testing::Test
{
protected:
    std::unique_ptr<CQVPeriphBasic> Detect(const std::string& row, bool expected = true)
    {
        camera.emplace(std::map<std::string, std::string>{{"cam", row}});
        auto device = GetDeviceFactory().CreateByType(0x01050011);
        device->SetAddress("127.0.0.1");
        device->SetPort(camera->Port("cam"));
        device->SetDefaultParameters(false);
        device->SetStreamCodec(0, kCodecH264);
        device->CreateObjects(false);
        device->ApplySettings();
        EXPECT_EQ(device->AutoDetect(), expected) << row;
        return device;
    }

    static CQVVideoBasic& Video(CQVPeriphBasic& device) { return *device.GetVideoList(0)->GetHead(); }
    static DLinkSeries Series(const CQVPeriphBasic& device) { return dynamic_cast<const CQVPeriphDLink&>(device).GetSeries(); }

    std::optional<test::VendorCamera> camera;
};

TEST_F(DLinkDetection, FindsEachSeriesAndFollowsIt)
{
    const std::pair<std::string, DLinkSeries> rows[] = {
        {"dlink-nipca-1.9", DLinkSeries::Nipca19},    {"dlink-nipca-1.9.3", DLinkSeries::Nipca193},
        {"dlink-nipca-1.9.4", DLinkSeries::Nipca194}, {"dlink-nipca-1.9.5", DLinkSeries::Nipca195},
        {"dlink-nipca-1.9.6", DLinkSeries::Nipca196}, {"dlink-setparam-7", DLinkSeries::Setparam7},
        {"dlink-setparam-8", DLinkSeries::Setparam8},
    };
    for (const auto& [row, series] : rows)
    {
        const auto device = Detect(row);
        EXPECT_EQ(Series(*device), series) << row;
        EXPECT_TRUE(device->IsConfigured()) << row;
        const bool setparam = IsSetparamSeries(series);
        // The setparam series tunnel RTSP through the camera's web port.
        EXPECT_EQ(Video(*device).GetPort(), setparam ? camera->Port("cam") : 554) << row;
        EXPECT_THAT(test::ListConfigRequests(Video(*device)).at(0),
                    HasSubstr(setparam ? "GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=h264"
                                       : "GET /config/video.cgi?profileid=1"))
            << row;

        // Kept over a save and a load.
        CQVTVX tree;
        device->SaveConfig(tree);
        const auto loaded = GetDeviceFactory().CreateByType(0x01050011);
        loaded->LoadConfig(tree);
        EXPECT_EQ(Series(*loaded), series) << row;
    }
}

TEST_F(DLinkDetection, FailsOnAnInterfaceThatItDoesNotKnow)
{
    for (const std::string row : {"dlink-nipca-2.0", "dlink-setparam-5"})
    {
        const auto device = Detect(row, false);
        EXPECT_EQ(Series(*device), DLinkSeries::Undetected);
        EXPECT_FALSE(device->IsConfigured());
    }
}

TEST(DLinkUniversal, RefusesToOpenBeforeItKnowsItsCamera)
{
    const auto device = test::MakeDevice(0x01050011, kCodecH264, false);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    EXPECT_FALSE(test::FluxAccess::Open(video));
    EXPECT_TRUE(test::ListConfigRequests(video).empty());
    EXPECT_EQ(test::GetVideoTarget(video), "");
}

TEST_F(DLinkDetection, SpeaksEachSeriesItsOwnWay)
{
    struct TSeriesCase
    {
        std::string row;
        std::string_view codec;
        std::function<void(TVideoSettings&)> change;
        std::vector<std::string> requests;
        std::string path;
    };
    const auto none = [](TVideoSettings&) {};
    const TSeriesCase cases[] = {
        {"dlink-nipca-1.9.3",
         kCodecH264,
         [](TVideoSettings& s) { s.vbr = true; },
         {"GET "
          "/config/video.cgi?profileid=1&codec=H264&resolution=640x480&framerate=0&goplength=0&qualitymode=Fixquality&quality=3",
          "GET /config/sensor_info.cgi?flip=off&mirror=off"},
         "/live.sdp"},
        {"dlink-nipca-1.9.4",
         kCodecH264,
         [](TVideoSettings& s) { s.cbrBitRate = 512; },
         {"GET /config/video.cgi?profileid=1&codec=H.264&resolution=640x480&framerate=0&goplength=0&qualitymode=CBR&bitrate=512K",
          "GET /config/sensor_info.cgi?flip=off&mirror=off"},
         "/live1.sdp"},
        {"dlink-nipca-1.9.5",
         kCodecMJPEG,
         [](TVideoSettings& s) {
             s.quality = 70;
             s.rotation = 90;
         },
         {"GET /config/video.cgi?profileid=1&codec=MJPEG&resolution=640x480&framerate=0&quality=90",
          "GET /config/sensor_info.cgi?"},
         "/live1.sdp"},
        {"dlink-nipca-1.9.6",
         kCodecH264,
         [](TVideoSettings& s) {
             s.cbrBitRate = 1536;
             s.frameRate = 100005;
             s.quality = 10;
         },
         {"GET "
          "/config/video.cgi?profileid=1&codec=H.264&resolution=640x480&framerate=100005&goplength=0&qualitymode=CBR&bitrate=1M",
          "GET /config/sensor_info.cgi?flip=off&mirror=off"},
         "/live1.sdp"},
        {"dlink-setparam-7",
         kCodecH264,
         [](TVideoSettings& s) {
             s.frameRate = 25;
             s.gov = 50;
             s.cbrBitRate = 512;
         },
         {"GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=h264&videoin_c0_s0_resolution=640x480"
          "&videoin_c0_s0_h264_maxframe=25&videoin_c0_flip=0&videoin_c0_mirror=0&videoin_c0_s0_h264_intraperiod=2000"
          "&videoin_c0_s0_h264_ratecontrolmode=cbr&videoin_c0_s0_h264_bitrate=512000&videoin_c0_s0_h264_prioritypolicy="
          "imagequality"},
         "/live.sdp"},
        {"dlink-setparam-7",
         kCodecH264,
         [](TVideoSettings& s) {
             s.frameRate = 25;
             s.gov = 10;
             s.vbr = true;
             s.vbrQuality = 70;
             s.rotation = 180;
         },
         {"GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=h264&videoin_c0_s0_resolution=640x480"
          "&videoin_c0_s0_h264_maxframe=25&videoin_c0_flip=1&videoin_c0_mirror=1&videoin_c0_s0_h264_intraperiod=250"
          "&videoin_c0_s0_h264_ratecontrolmode=vbr&videoin_c0_s0_h264_quant=5"},
         "/live.sdp"},
        {"dlink-setparam-8",
         kCodecH264,
         [](TVideoSettings& s) {
             s.gov = 100;
             s.cbrPriority = true;
             s.codec = "G.726";
         },
         {"GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=&videoin_c0_s0_resolution=640x480"
          "&videoin_c0_s0__maxframe=30&videoin_c0_flip=0&videoin_c0_mirror=0&videoin_c0_s0__intraperiod=4000"
          "&videoin_c0_s0__ratecontrolmode=cbr&videoin_c0_s0__bitrate=0&videoin_c0_s0__prioritypolicy=framerate"},
         "/live.sdp"},
        {"dlink-setparam-8",
         kCodecMJPEG,
         none,
         {"GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_resolution=640x480"
          "&videoin_c0_s0_mjpeg_maxframe=30&videoin_c0_flip=0&videoin_c0_mirror=0&videoin_c0_s0_mjpeg_quant=3"},
         "/live.sdp"},
    };
    for (const TSeriesCase& row : cases)
    {
        const auto device = Detect(row.row);
        device->SetStreamCodec(0, row.codec);
        CQVVideoBasic& video = Video(*device);
        video.GetSettings() = test::PlainSettings(row.codec);
        row.change(video.GetSettings());
        EXPECT_EQ(test::ListConfigRequests(video), row.requests) << row.row;
        EXPECT_EQ(test::GetVideoTarget(video), row.path) << row.row;
    }
    const auto own = Detect("dlink-nipca-1.9.4");
    own->SetDefaultParameters(true);
    EXPECT_EQ(test::ListConfigRequests(Video(*own)), std::vector<std::string>{"GET /config/video.cgi?profileid=1&codec=H.264"});
}

} // namespace

namespace
{

// The sound rides in the stream whose path the device's audio-in object chooses, not the stream's own flag.
TEST(DigitusAudio, ChoosesThePathWithTheSound)
{
    for (const auto& [codec, path] :
         {std::pair{kCodecMJPEG, "/live/mjpeg"}, {kCodecMPEG4, "/live/mpeg4"}, {kCodecH264, "/live/h264"}})
    {
        const auto device = test::MakeDevice(0x01120002, codec, true);
        CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
        video.SetCarriesAudioIn(false);
        EXPECT_EQ(test::GetVideoTarget(video), path);
        ASSERT_NE(device->CreateAudio(), nullptr);
        EXPECT_EQ(test::GetVideoTarget(video), std::string(path) + "_ulaw");
    }
}

} // namespace
