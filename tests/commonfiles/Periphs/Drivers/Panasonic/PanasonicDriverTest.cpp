/*
 * Checks the Panasonic drivers without a camera, by the request texts they build, the replies they
 * parse and the objects and capabilities they offer for a model. Devices come from the factory by
 * type code, and many checks go through the base class, so they also show which class stands
 * behind a code. Stream objects exist only after CreateObjects, which the tests that look at a
 * device's stream list call first. The fisheye tests switch display modes on one device, because a
 * mode changes its streams, sizes and PTZ.
 */
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Panasonic/QVPeriphPanasonicWVSW458.h"
#include "Periphs/Drivers/Panasonic/QVVideoPanasonic.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Config/QVTVX.h"

#include <gtest/gtest.h>

namespace
{

constexpr PeriphType kNS202A = 0x010e0001;
constexpr PeriphType kSW395 = 0x010e000a;
constexpr PeriphType kSF336 = 0x010e0006;
constexpr PeriphType kSW458 = CQVPeriphPanasonicWVSW458::kType;

// Gives null for a code that has no model, so tests that use the result without a check must pass
// a known one.
std::unique_ptr<CQVPeriphBasic> Create(PeriphType type)
{
    return GetDeviceFactory().CreateByType(type);
}

TEST(PanasonicPtz, MoveTexts)
{
    // Center counts 0 to 1000 with 500 in the middle, so 500,500 gives no movement. Relative pan
    // and tilt are limited to 5 steps and never fall to 0 for a small move: 10 gives 1, -3000
    // gives -5. Any zoom in a relative move replaces pan and tilt. Continuous speed 100 becomes
    // 256 and 50 becomes 128. Tilt changes its sign, and extreme values stop at the end of the
    // integer range instead of wrapping. An unknown kind gives an empty text.
    const struct
    {
        TPTZMove move;
        std::string_view expected;
    } cases[] = {
        {{PTZMoveKind::Center, 500, 500, 0}, "/cgi-bin/camctrl?pan=0&tilt=0"},
        {{PTZMoveKind::Center, 1000, 0, 0}, "/cgi-bin/camctrl?pan=5&tilt=-4"},
        {{PTZMoveKind::Relative, 10, 0, 0}, "/cgi-bin/camctrl?pan=1&tilt=0"},
        {{PTZMoveKind::Relative, -3000, 1000, 0}, "/cgi-bin/camctrl?pan=-5&tilt=-5"},
        {{PTZMoveKind::Relative, 500, 500, 7}, "/cgi-bin/camctrl?zoom=3"},
        {{PTZMoveKind::Relative, 0, 0, -1}, "/cgi-bin/camctrl?zoom=-3"},
        {{PTZMoveKind::Continuous, 100, 100, -100}, "/cgi-bin/directctrl?dpan=256&dtilt=-256&zoom=-4"},
        {{PTZMoveKind::Continuous, 50, 0, 0}, "/cgi-bin/directctrl?dpan=128&dtilt=0&zoom=0"},
        {{PTZMoveKind::Continuous, INT32_MIN, INT32_MAX, 0}, "/cgi-bin/directctrl?dpan=-2147483648&dtilt=-2147483648&zoom=0"},
        {{PTZMoveKind{3}, 1, 1, 1}, ""},
    };
    const auto device = Create(kNS202A);
    for (const auto& c : cases)
        EXPECT_EQ(device->BuildPtzMoveRequest(c.move, nullptr), c.expected) << c.move.x << "," << c.move.y << "," << c.move.z;
}

TEST(PanasonicPtz, PresetsArePositionsReadBackFromTheCamera)
{
    const auto device = Create(kNS202A);
    const std::string first = device->BuildPtzPositionRequest(nullptr);
    EXPECT_TRUE(first.starts_with("/cgi-bin/absget?page=")) << first;

    CQVPTZPosition preset;
    // PAN has already been taken over when the reply turns out to be incomplete at its end, where
    // no & follows ZOOM. The values alone prove nothing; IsValid has to be asked.
    device->ReadPtzPositionReply("PAN=100&TILT=20&ZOOM=3", preset);
    EXPECT_FALSE(preset.IsValid());
    EXPECT_EQ(preset.GetPan(), 100);
    device->ReadPtzPositionReply("PAN=12.9&TILT=-3.7&ZOOM=1.0&", preset);
    ASSERT_TRUE(preset.IsValid());
    // Fractions are cut towards zero, not rounded: 12.9 becomes 12 and -3.7 becomes -3.
    EXPECT_EQ(device->BuildPtzGotoRequest(preset, 100, nullptr), "/cgi-bin/absctrl?pan=12&tilt=-3&zoom=1");
    // Converting such floats to an integer directly would be undefined behaviour, so the request
    // must deal with them first: not a number becomes 0, and a huge value becomes 36000.
    preset.SetPan(NAN);
    preset.SetTilt(1e20f);
    EXPECT_EQ(device->BuildPtzGotoRequest(preset, 100, nullptr), "/cgi-bin/absctrl?pan=0&tilt=36000&zoom=1");
    // A damaged preset goes to the nearest position that a camera can hold, never to a number that none reaches.
    preset.SetPan(-2147483.75f);
    preset.SetTilt(-1e20f);
    // Zoom has its lower end at 0, where pan and tilt reach down to -36000; the upper end is the
    // same for all three.
    preset.SetZoom(-5);
    EXPECT_EQ(device->BuildPtzGotoRequest(preset, 100, nullptr), "/cgi-bin/absctrl?pan=-36000&tilt=-36000&zoom=0");
    preset.SetZoom(1e9f);
    EXPECT_TRUE(device->BuildPtzGotoRequest(preset, 100, nullptr).ends_with("&zoom=36000"));
}

TEST(PanasonicDriver, ImageModeOfTheWvGeneration)
{
    const auto device = Create(kSW395);
    for (const auto& [size, expected] : {std::pair{"800x600", "imgratio=4_3&img_svga=1"},
                                         {"1280x720", "imgratio=16_9&img_svga=0"},
                                         {"640x480", "imgratio=4_3&img_svga=0"},
                                         {"1280x1024", "&img_svga=0"}})
    {
        // The mode is worked out from the size text at each call, so no ApplySettings is needed.
        // Only 800x600 turns img_svga on. 1280x1024 belongs to neither ratio, so imgratio is left
        // out and the text begins with the ampersand.
        device->GetVideoSettings(0).resolutionText = size;
        EXPECT_EQ(dynamic_cast<CQVPeriphPanasonicWV&>(*device).GetImgModeParams(), expected) << size;
    }
}

TEST(PanasonicDriver, SF336TellsTheRatioOfItsFirstStream)
{
    const auto device = Create(kSF336);
    auto& sf336 = dynamic_cast<CQVPeriphPanasonicIPro&>(*device);
    // The ratio is read from the first stream, and before CreateObjects there is none, so the
    // answer is empty.
    EXPECT_EQ(sf336.GetImgModeParams(), "");
    device->CreateObjects(true);
    for (const auto& [size, expected] : {std::pair{"1280x720", "imgratio=16_9"}, {"320x240", "imgratio=4_3"}, {"800x600", ""}})
    {
        // Set on the stream's own settings, not on the device's. For 800x600 this model gives no
        // ratio, unlike the WV generation.
        device->GetVideoList(0)->GetHead()->GetSettings().resolutionText = size;
        EXPECT_EQ(sf336.GetImgModeParams(), expected) << size;
    }
    // The UID request, by contrast, follows the device's settings. H.264 is named in it, while a
    // codec that the model does not know is simply left out.
    device->GetVideoSettings(0).codec = "H.264";
    EXPECT_EQ(sf336.GetUidRequest(), "/cgi-bin/getuid?FILE=2&vcodec=h264");
    device->GetVideoSettings(0).codec = "MxPEG";
    EXPECT_EQ(sf336.GetUidRequest(), "/cgi-bin/getuid?FILE=2");
}

TEST(PanasonicDriver, StreamClassesByModelAndCodec)
{
    const struct
    {
        PeriphType type;
        std::string_view codec;
        std::string_view stream;
    } cases[] = {
        {0x010e0004, "H.264", "CQVVideoPanasonicBB"},
        {0x010e0002, "H.264", "CQVVideoPanasonic"},
        {kSF336, "MJPEG", "CQVVideoPanasonic"},
        {kSF336, "H.264", "CQVVideoPanasonicH264"},
        {kSF336, "MPEG-4", "CQVVideoPanasonicMPEG4"},
        {kSF336, "MxPEG", "CQVVideoBasic"},
        {kSW395, "MJPEG", "CQVVideoPanasonicWVMJPEG"},
        {kSW395, "H.264", "CQVVideoPanasonicWVH264"},
        {kSW395, "MxPEG", "CQVVideoBasic"},
    };
    for (const auto& c : cases)
    {
        const auto device = Create(c.type);
        // A codec that the model does not offer still yields a stream object, of the plain base
        // class, and not null.
        EXPECT_EQ(device->CreateVideo(c.codec, 0)->GetClassName(), c.stream) << device->GetTypeName() << " " << c.codec;
    }
}

TEST(PanasonicDriver, ModelRows)
{
    const auto sw396 = Create(0x010e000b);
    EXPECT_EQ(sw396->GetTypeName(), "Panasonic WV-SW396");
    EXPECT_TRUE(sw396->GetDescriptor().HasPTZ());
    EXPECT_TRUE(CapabilityListContains(FindResolutionId("800x600"), sw396->GetDescriptor().video.codecs[0][0].resolutions));
    EXPECT_EQ(Create(0x010e000f)->GetIdentity().testedFirmware, "");
    EXPECT_EQ(Create(0x010e000e)->GetIdentity().testedFirmware, "1.46 - 1.06 - 1.02");
    for (const PeriphType type : {0x010e000eU, 0x010e000fU, 0x010e000dU, kSW395, 0x010e000bU})
    {
        const auto device = Create(type);
        // The codec is listed as a capability, yet no speaker object is created: a caller must
        // check the result of CreateAudioSpeaker and not rely on the descriptor.
        EXPECT_TRUE(device->GetDescriptor().HasAudioOutCodec("G.726")) << device->GetTypeName();
        EXPECT_FALSE(device->GetDescriptor().HasAudioOutCodec("G.711µ")) << device->GetTypeName();
        EXPECT_EQ(device->CreateAudioSpeaker(), nullptr);
    }
    const auto wv = Create(kSW395);
    // Frame rates belong to a codec, not to the model: the first codec of stream 0 has 26, and
    // H.264 on the same stream has 8.
    EXPECT_EQ(wv->GetDescriptor().video.codecs[0][0].frameRates.GetValues().size(), 26U);
    EXPECT_EQ(FindVideoCodecCaps(wv->GetDescriptor().video, 0, "H.264").frameRates.GetValues(),
              (std::vector<int32_t>{30, 20, 15, 12, 10, 5, 3, 1}));
    const auto ipro = Create(0x010e0007);
    EXPECT_FALSE(ipro->GetDescriptor().HasVideoCodec(0, "H.264"));
    const auto sp306 = Create(0x010e0009);
    EXPECT_EQ(sp306->GetDescriptor().io.inputs, 1);
    EXPECT_EQ(sp306->GetDescriptor().io.outputs, 1);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Panasonic, "BB-NWC111")->GetTypeCode(), 0x010e0004U);
    EXPECT_EQ(GetDeviceFactory().CreateByType(0x010e0000), nullptr);
}

TEST(PanasonicDriver, UidIsBoundedAndEncoded)
{
    // Content-Length is taken from the body itself, so each reply is complete and the result
    // depends on the body alone.
    const auto reply = [](std::string_view body) {
        CQVBuffer buffer;
        buffer.AppendString("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body));
        return buffer;
    };
    EXPECT_EQ(CQVVideoPanasonic::ReadUid(reply("UID=ab12\r\n")), "ab12");
    // Either = or : may follow UID, spaces before the value are skipped and the line end closes
    // it. The rest is percent-encoded, because it comes from the camera and goes into a request:
    // "a b%" becomes "a%20b%25".
    EXPECT_EQ(CQVVideoPanasonic::ReadUid(reply("UID: a b%\r\n")), "a%20b%25");
    // An ampersand ends the value, so nothing is left here, and a UID cannot bring further
    // parameters into the request.
    EXPECT_EQ(CQVVideoPanasonic::ReadUid(reply("UID=&x")), "");
    EXPECT_EQ(CQVVideoPanasonic::ReadUid(reply("nothing")), "");
    EXPECT_EQ(CQVVideoPanasonic::ReadUid(reply("UID=" + std::string(100, 'u'))), std::string(64, 'u'));
    CQVBuffer chunked;
    // The name is in the first chunk and the value in the second, so the chunks must be joined
    // before the search.
    chunked.AppendString("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nUID=\r\n3\r\nxyz\r\n0\r\n\r\n");
    EXPECT_EQ(CQVVideoPanasonic::ReadUid(chunked), "xyz");
}

class Fisheye : public testing::Test
{
protected:
    Fisheye()
    {
        // The member initializer below has already run when this body starts, so the device
        // exists. The tests begin with its streams created and its settings applied.
        m_device->CreateObjects(true);
        m_device->ApplySettings();
    }

    std::vector<int> StreamIds() const
    {
        std::vector<int> ids;
        for (const auto& video : *m_device->GetVideoList(0))
            ids.push_back(video->GetStreamId());
        return ids;
    }

    std::unique_ptr<CQVPeriphBasic> m_device = Create(kSW458);
};

TEST_F(Fisheye, QuadStreamsAndBack)
{
    auto& fisheye = dynamic_cast<CQVPeriphPanasonicWVSW458&>(*m_device);
    EXPECT_EQ(fisheye.GetImgModeParams(), "layout=ceiling&img_pattern=wpanorama");
    // Changing the mode rebuilds the stream list at once, without CreateObjects: four streams with
    // ids 1 to 4 here, and a single one with id 0 after the return to mode 12.
    m_device->SetDisplayMode(22);
    EXPECT_EQ(fisheye.GetImgModeParams(), "layout=ceiling&img_pattern=4stream");
    EXPECT_EQ(StreamIds(), (std::vector{1, 2, 3, 4}));
    const CQVListVideoBasic& streams = *m_device->GetVideoList(0);
    EXPECT_EQ(streams.GetAt(3)->GetName(), "Video 4 Panasonic WV-SW458");
    // The first of the four carries the sound and the second does not, although both come from the
    // same camera.
    EXPECT_TRUE(streams.GetAt(0)->CarriesAudioIn());
    EXPECT_FALSE(streams.GetAt(1)->CarriesAudioIn());
    // The descriptor counts one stream while list 0 holds four, so the number of stream objects
    // must be taken from the list.
    EXPECT_EQ(m_device->GetDescriptor().video.streamCount, 1);
    EXPECT_FALSE(m_device->GetDescriptor().HasRotations());
    EXPECT_EQ(m_device->GetDescriptor().video.codecs[0][0].resolutions.GetValues(), (std::vector{FindResolutionId("VGA")}));

    m_device->SetDisplayMode(12);
    EXPECT_EQ(StreamIds(), (std::vector{0}));
    EXPECT_TRUE(m_device->GetDescriptor().HasRotations());
    EXPECT_EQ(m_device->GetDescriptor().video.streamCount, 2);
}

TEST(FisheyeStorage, AReloadInTheQuadModeKeepsItsStreamsAndSize)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphBasic& fisheye = *devices.AddWithObjects(devices.CreateByType(kSW458), true);
    fisheye.SetDisplayMode(22);
    // Checked before saving, so that the same size after the load is known to come from the stored
    // mode.
    ASSERT_EQ(fisheye.GetVideoSettings(0).resolutionText, "VGA");
    CQVTVX tree;
    devices.SaveConfig(tree);
    devices.LoadConfig(tree);
    const CQVPeriphBasic& loaded = *devices.GetAt(0);
    EXPECT_EQ(loaded.GetDisplayMode(), 22);
    EXPECT_EQ(loaded.GetVideoSettings(0).resolutionText, "VGA");
    EXPECT_EQ(loaded.GetVideoList(0)->GetSize(), 4);
    EXPECT_EQ(loaded.GetVideoList(0)->GetAt(3)->GetStreamId(), 4);
}

TEST_F(Fisheye, ModesWithPtzAndTheFisheyeSizeRule)
{
    EXPECT_EQ(m_device->GetPTZ(), nullptr);
    m_device->SetDisplayMode(15);
    EXPECT_NE(m_device->GetPTZ(), nullptr);
    EXPECT_TRUE(m_device->GetDescriptor().ptz.panTilt);

    m_device->SetDisplayMode(20);
    m_device->GetVideoSettings(0).codec = "MJPEG";
    m_device->GetVideoSettings(0).SetResolution(FindResolutionId("640x480"));
    // The size rule takes effect here, not when the size is set: 640x480 is replaced by 2048x1536
    // for MJPEG and, after the codec changes, by 1280x960 for H.264.
    m_device->ApplySettings();
    EXPECT_EQ(m_device->GetVideoSettings(0).resolutionText, "2048x1536");
    m_device->GetVideoSettings(0).codec = "H.264";
    m_device->ApplySettings();
    EXPECT_EQ(m_device->GetVideoSettings(0).resolutionText, "1280x960");
    // Mode 40 is given the same sizes as mode 12.
    EXPECT_EQ(CQVPeriphPanasonicWVSW458::GetModeResolutions(40), CQVPeriphPanasonicWVSW458::GetModeResolutions(12));
}

} // namespace
