/*
 * Checks the Canon drivers from model lookup down to the request text for a camera. A code or
 * model name leads to a row, the row to a CQVPeriphCanon, and its generation and display mode
 * decide the sizes, stream paths, settings forms and PTZ requests. MakeModel builds a device
 * straight from its row, so most checks compare strings without a network; the factory and reload
 * tests go through GetDeviceFactory instead. Settings, H264 and Mjpeg prepare the stream settings
 * that the path and form tests feed in. Expected strings are compared whole in most places, so the
 * order of parameters counts as much as their values.
 */
#include "../VendorTest.h"
#include "Periphs/Drivers/Canon/CanonSettings.h"
#include "Periphs/Drivers/Canon/QVPTZCanonCxx.h"
#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "Periphs/Drivers/Canon/QVVideoCanon.h"
#include "Periphs/PTZ/QVPTZPosition.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// The two codes of a row are equal, and the rows run without a gap from 0x01190001 to 0x01190018.
// A new model needs its row here as well as in the driver's own table.
constexpr test::TFactoryRow kCanonRows[] = {
    {0x01190001, "CQVPeriphCanonVBC500", 0x01190001, "Canon VB-C500/D/VD"},
    {0x01190002, "CQVPeriphCanonVBM40", 0x01190002, "Canon VB-M40"},
    {0x01190003, "CQVPeriphCanonVBC300", 0x01190003, "Canon VB-C300/PA"},
    {0x01190004, "CQVPeriphCanonVBM700F", 0x01190004, "Canon VB-M700F"},
    {0x01190005, "CQVPeriphCanonVBC60", 0x01190005, "Canon VB-C60/B"},
    {0x01190006, "CQVPeriphCanonVBM600", 0x01190006, "Canon VB-M600/D/VE"},
    {0x01190007, "CQVPeriphCanonVBH41", 0x01190007, "Canon VB-H41"},
    {0x01190008, "CQVPeriphCanonVBH610D", 0x01190008, "Canon VB-H610/D/VE"},
    {0x01190009, "CQVPeriphCanonVBH710F", 0x01190009, "Canon VB-H710/F"},
    {0x0119000a, "CQVPeriphCanonVBS30D", 0x0119000a, "Canon VB-S30D/VE"},
    {0x0119000b, "CQVPeriphCanonVBS800D", 0x0119000b, "Canon VB-S800D"},
    {0x0119000c, "CQVPeriphCanonVBS31D", 0x0119000c, "Canon VB-S31D"},
    {0x0119000d, "CQVPeriphCanonVBS900F", 0x0119000d, "Canon VB-S900F"},
    {0x0119000e, "CQVPeriphCanonVBS905F", 0x0119000e, "Canon VB-S905F"},
    {0x0119000f, "CQVPeriphCanonVBS805D", 0x0119000f, "Canon VB-S805D"},
    {0x01190010, "CQVPeriphCanonVBH43", 0x01190010, "Canon VB-H43"},
    {0x01190011, "CQVPeriphCanonVBM42", 0x01190011, "Canon VB-M42"},
    {0x01190012, "CQVPeriphCanonVBH730F", 0x01190012, "Canon VB-H730F"},
    {0x01190013, "CQVPeriphCanonVBH630D", 0x01190013, "Canon VB-H630D"},
    {0x01190014, "CQVPeriphCanonVBM620VE", 0x01190014, "Canon VB-M620VE"},
    {0x01190015, "CQVPeriphCanonVBR11", 0x01190015, "Canon VB-R11/VE"},
    {0x01190016, "CQVPeriphCanonVBR10", 0x01190016, "Canon VB-R10/VE"},
    {0x01190017, "CQVPeriphCanonVBM50B", 0x01190017, "Canon VB-M50B"},
    {0x01190018, "CQVPeriphCanonVBR13", 0x01190018, "Canon VB-R13"},
};

// Skips the factory: the row found by class name is all that a CQVPeriphCanon is built from, so a
// model is told apart by its row and not by a C++ subclass.
std::unique_ptr<CQVPeriphCanon> MakeModel(std::string_view className)
{
    const TCanonRow* row = FindCanonRow(className);
    // className has to be in the driver's table, because EXPECT_NE reports and carries on, and the
    // next line dereferences the row. ASSERT_NE cannot stand here, since it returns without a
    // value.
    EXPECT_NE(row, nullptr) << className;
    return std::make_unique<CQVPeriphCanon>(*row);
}

// Quality is fixed at 50, which the forms below turn into level 3. The size goes in as text and is
// not checked against what a model offers, so a case can ask for a size outside the model's list.
TVideoSettings Settings(std::string codec, std::string size, int frameRate)
{
    TVideoSettings settings{.codec = std::move(codec), .quality = 50, .frameRate = frameRate};
    settings.resolutionText = std::move(size);
    return settings;
}

// The last two lookups go by model name. VB-H630VE has no row of its own name and still gives the
// class of the VB-H630D, while an unknown name gives null instead of some default Canon model.
TEST(CanonFactory, GivesEachCodeItsClassTypeAndName)
{
    test::ExpectFactoryRows(kCanonRows, BrandIndex::Canon);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Canon, "VB-H630VE")->GetClassName(), "CQVPeriphCanonVBH630D");
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Canon, "VB-X1"), nullptr);
}

TEST(CanonModels, FollowTheirGenerationAndDisplayMode)
{
    EXPECT_THAT(test::ListSizes(*MakeModel("CQVPeriphCanonVBH43"), 1, kCodecH264),
                ElementsAre("1920x1080", "960x540", "480x270"));
    EXPECT_THAT(test::ListSizes(*MakeModel("CQVPeriphCanonVBM42"), 0, kCodecMJPEG),
                ElementsAre("1280x720", "640x360", "320x180"));
    EXPECT_THAT(test::ListSizes(*MakeModel("CQVPeriphCanonVBM50B"), 0, kCodecMJPEG),
                ElementsAre("1280x960", "640x480", "320x240"));
    // The size list belongs to the current display mode and not to the model alone: this camera
    // starts with 1280x720 at the top, and switching to mode 47 replaces that with the 1280x960
    // family.
    const auto m42 = MakeModel("CQVPeriphCanonVBM42");
    m42->SetDisplayMode(47);
    EXPECT_THAT(test::ListSizes(*m42, 0, kCodecH264), ElementsAre("1280x960", "640x480", "320x240"));
    EXPECT_THAT(FindVideoCodecCaps(m42->GetDescriptor().video, 0, kCodecH264).cbrBitRates.GetValues().back(), 32);

    const auto r13 = MakeModel("CQVPeriphCanonVBR13");
    // ElementsAre compares the order too, so 49 has to stay in front for this model, while the
    // VB-R10 below has no mode 49 at all.
    EXPECT_THAT(r13->GetDescriptor().video.displayModes.GetValues(), ElementsAre(49, 47, 48));
    const auto r10 = MakeModel("CQVPeriphCanonVBR10");
    EXPECT_EQ(r10->GetDescriptor().identity.testedFirmware, "1.3.0");
    EXPECT_THAT(r10->GetDescriptor().video.displayModes.GetValues(), ElementsAre(47, 48));
    EXPECT_TRUE(r10->GetDescriptor().HasAudioOut());
    EXPECT_EQ(r10->GetDescriptor().io, (TIOCaps{.inputs = 2, .outputs = 2}));
    // The temporary device lives until the end of the full expression, so the descriptor reference
    // is still good when HasAudioIn runs. Keeping that reference in a variable would need a named
    // device, as with r10 above.
    EXPECT_TRUE(MakeModel("CQVPeriphCanonVBS30D")->GetDescriptor().HasAudioIn());
    EXPECT_FALSE(MakeModel("CQVPeriphCanonVBS30D")->GetDescriptor().HasAudioOut());
    EXPECT_FALSE(MakeModel("CQVPeriphCanonVBC60")->GetDescriptor().HasIO());
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBC300")->GetDescriptor().io, (TIOCaps{.inputs = 2, .outputs = 1}));

    const auto sxx = MakeModel("CQVPeriphCanonVBS800D");
    EXPECT_EQ(sxx->GetDescriptor().video.streamCount, 2);
    // The limit depends on the codec as well as on the stream: of the two streams, one at most can
    // be MJPEG, but both can be H.264.
    EXPECT_EQ(FindVideoCodecCaps(sxx->GetDescriptor().video, 1, kCodecMJPEG).maxStreams, 1);
    EXPECT_EQ(FindVideoCodecCaps(sxx->GetDescriptor().video, 1, kCodecH264).maxStreams, 2);
    EXPECT_THAT(
        FindVideoCodecCaps(MakeModel("CQVPeriphCanonVBH41")->GetDescriptor().video, 0, kCodecH264).cbrBitRates.GetValues(),
        testing::Contains(3070));

    // CreatePTZ returns null for a model that cannot move, so callers have to test the result. Two
    // moving and two fixed models are checked, with the class name in the message to tell a
    // failure apart.
    for (const auto& [className, ptz] : {std::pair{"CQVPeriphCanonVBH41", true}, std::pair{"CQVPeriphCanonVBH43", true},
                                         std::pair{"CQVPeriphCanonVBH610D", false}, std::pair{"CQVPeriphCanonVBH730F", false}})
        EXPECT_EQ(MakeModel(className)->CreatePTZ() != nullptr, ptz) << className;
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBC60")->CreatePTZ()->GetClassName(), "CQVPTZCanonCxx");
}

// 1920x1080 belongs to mode 49 and not to the starting mode 47. It survives a reload only if the
// mode is restored with it, and the size list has to follow the restored mode as well.
TEST(CanonModels, KeepTheSizesOfTheirStoredModeOverAReload)
{
    CQVListPeriphBasic devices{GetDeviceFactory()};
    CQVPeriphBasic* device = devices.Add(test::Create(0x0119000a)); // a VB-S30D, which starts in mode 47
    // The mode is changed before the size is set, so that the size is one the current mode offers.
    device->SetDisplayMode(49);
    device->GetVideoSettings(0).SetResolution(FindResolutionId("1920x1080"));
    device->ApplySettings();
    CQVTVX tree;
    devices.SaveConfig(tree);
    devices.LoadConfig(tree);
    // Fetched again because LoadConfig fills the list anew; the pointer from Add is not used after
    // that.
    device = devices.GetAt(0);
    EXPECT_EQ(device->GetDisplayMode(), 49);
    EXPECT_EQ(device->GetVideoSettings(0).resolutionText, "1920x1080");
    EXPECT_THAT(test::ListSizes(*device, 0, kCodecH264), ElementsAre("1920x1080", "960x540", "480x270"));
}

// The older generation writes the rate times 1000, so 15 becomes 15000 and 0 stays 0. The VB-M600
// uses other limits: 0 becomes 50000 and 100005 becomes 1000. Stream numbers differ as well: index
// 1 is profile1 on the VB-M600 but config2 on the VB-S800D. A codec without a path, such as MPEG-4
// here, gives an empty string.
TEST(CanonStreams, AskForTheirGenerationsPaths)
{
    const auto cxx = MakeModel("CQVPeriphCanonVBC60");
    EXPECT_EQ(cxx->GetStreamPath(0, Settings("MJPEG", "640x480", 15)), "/-wvhttp-01-/GetOneShot?frame_rate=15000&frame_count=0");
    EXPECT_EQ(cxx->GetStreamPath(0, Settings("MJPEG", "640x480", 0)), "/-wvhttp-01-/GetOneShot?frame_rate=0&frame_count=0");
    const auto mxx = MakeModel("CQVPeriphCanonVBM600");
    EXPECT_EQ(mxx->GetStreamPath(0, Settings("MJPEG", "640x480", 0)), "/-wvhttp-01-/video.cgi?v=jpg:640x480:3:50000");
    EXPECT_EQ(mxx->GetStreamPath(0, Settings("MJPEG", "640x480", 100005)), "/-wvhttp-01-/video.cgi?v=jpg:640x480:3:1000");
    EXPECT_EQ(mxx->GetStreamPath(1, Settings("H.264", "640x480", 10)), "/profile1=u");
    EXPECT_EQ(mxx->GetStreamPath(0, Settings("MPEG-4", "640x480", 10)), "");
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBM620VE")->GetStreamPath(0, Settings("MJPEG", "640x480", 10)), "/rtpstream/config1=r");
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBS800D")->GetStreamPath(1, Settings("H.264", "640x480", 10)), "/rtpstream/config2=r");
    // With default parameters the camera's own values apply, so size, quality and rate drop out of
    // the path. What remains is the command, plus frame_count=0 on the older generation and the
    // v=jpg selector on the newer one.
    cxx->SetDefaultParameters(true);
    mxx->SetDefaultParameters(true);
    EXPECT_EQ(cxx->GetStreamPath(0, Settings("MJPEG", "640x480", 15)), "/-wvhttp-01-/GetOneShot?frame_count=0");
    EXPECT_EQ(mxx->GetStreamPath(0, Settings("MJPEG", "640x480", 15)), "/-wvhttp-01-/video.cgi?v=jpg");

    // The transport follows both model and codec: the VB-M600 takes MJPEG over HTTP and H.264 over
    // RTSP, the VB-M620VE takes even MJPEG over RTSP, and the VB-C500 takes even H.264 over HTTP.
    const auto m600 = MakeModel("CQVPeriphCanonVBM600");
    EXPECT_EQ(m600->CreateVideo(kCodecMJPEG, 0)->GetClassName(), "CQVVideoCanonHTTP");
    EXPECT_EQ(m600->CreateVideo(kCodecH264, 1)->GetClassName(), "CQVVideoCanonRTSP");
    // Relies on the CreateVideo call just above, which also put the new object into the list of
    // stream 1.
    EXPECT_EQ(m600->GetVideoList(1)->GetHead()->GetStreamId(), 1);
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBM620VE")->CreateVideo(kCodecMJPEG, 0)->GetClassName(), "CQVVideoCanonRTSP");
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBC500")->CreateVideo(kCodecH264, 0)->GetClassName(), "CQVVideoCanonHTTP");
}

// The camera has one set of settings for all its streams, so the request comes from stream 0 and
// covers the second stream too. Stream 1 returns no request, and neither does stream 0 once
// default parameters are on.
TEST(CanonStreams, OnlyTheFirstStreamSetsTheCameraUp)
{
    const auto h43 = MakeModel("CQVPeriphCanonVBH43");
    // Declared after the device it points to, so it is destroyed first.
    CQVVideoCanonRTSP first;
    first.SetDevice(h43.get());
    first.SetStreamId(0);
    TVideoSettings settings = Settings("H.264", "1920x1080", 30);
    settings.gov = 60;
    settings.cbrBitRate = 2048;
    first.SetSettings(1, settings, nullptr);
    const std::optional<TDeviceRequest> request = first.GetConfigRequest(0);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, "/admin/-set-?");
    // The body is pt=4, then the stream parameters, then the video parameters, then em=2. The
    // three matchers pin that order without repeating the whole string. At 1920x1080 the quality
    // of 50 appears as dq13-0=3 and the size as dh03-0=6.
    EXPECT_THAT(request->body, testing::StartsWith("pt=4&ig10-0=4&ig10-1=1&"));
    EXPECT_THAT(request->body, testing::HasSubstr("&dp00=2&dr03=6&dr01=4&da05=2&dq13-0=3&dh03-0=6&"));
    EXPECT_THAT(request->body, testing::EndsWith("&dh10=2&dh03-1=4&dh04-1=4&em=2"));
    EXPECT_EQ(first.GetRtspUrl(), "/rtpstream/config1=r");
    // The index counts the requests of one setup, and an empty optional ends the sequence. Here
    // everything fits into request 0.
    EXPECT_FALSE(first.GetConfigRequest(1));

    CQVVideoCanonRTSP second;
    second.SetDevice(h43.get());
    second.SetStreamId(1);
    EXPECT_FALSE(second.GetConfigRequest(0));
    // The flag is read from the device at each call, so it takes effect on a stream that was
    // attached and configured earlier.
    h43->SetDefaultParameters(true);
    EXPECT_FALSE(first.GetConfigRequest(0));

    const auto m600 = MakeModel("CQVPeriphCanonVBM600");
    // Without rotations da05 is left out, and MPEG-4 adds nothing for this model, so the body
    // shrinks to its fixed start and end.
    m600->GetDescriptor().video.rotations = {};
    CQVVideoCanonHTTP mjpeg;
    mjpeg.SetDevice(m600.get());
    mjpeg.SetSettings(1, Settings("MPEG-4", "640x480", 10), nullptr);
    EXPECT_EQ(mjpeg.GetConfigRequest(0)->body, "pt=4&em=2");
}

// One settings form with the exact text it has to write. The string views point at literals, so
// the table owns no text of its own except the sizes and codecs inside the settings.
struct TFormCase
{
    CanonVideoForm video;
    CanonStreamForm stream;
    int mode;
    TVideoSettings first;
    // Empty means that no second stream is set, which reaches the builders as a null pointer.
    std::optional<TVideoSettings> second;
    std::string_view videoParams;
    // Empty has two meanings: with CanonStreamForm::None the builder has to return an empty
    // string, while with another form the stream part is not compared.
    std::string_view streamParams;
};

// Quality keeps the 50 of Settings. With vbr set, the forms write a quality level and leave the
// bit rate out, so cbr has no effect on the text then.
TVideoSettings H264(std::string size, int frameRate, int gov, int cbr, bool vbr = false, int vbrQuality = 0)
{
    TVideoSettings settings = Settings("H.264", std::move(size), frameRate);
    settings.gov = gov;
    settings.cbrBitRate = cbr;
    settings.vbr = vbr;
    settings.vbrQuality = vbrQuality;
    return settings;
}

// Rotation 0 is written as da05=2 and 180 as da05=1, so the default still shows up in the forms.
TVideoSettings Mjpeg(std::string size, int quality, int frameRate, int rotation = 0)
{
    TVideoSettings settings = Settings("MJPEG", std::move(size), frameRate);
    settings.quality = quality;
    settings.rotation = rotation;
    return settings;
}

// Key order is part of what is checked: the Sxx form puts dh10 before the dh03 keys and the H43
// form puts it after dh02-0, with otherwise nearly the same values.
TEST(CanonSettings, WriteEachFormInItsOrder)
{
    // The dq key follows the size and its value the quality: 320x240 gives dq02-0, and 30, 50 and
    // 70 give 1, 3 and 5. The dh05 value follows gov divided by frame rate: 60/30 gives 3, 45/30
    // gives 2 and 12/12 gives 1. The MJPEG rate goes into ig11, where 0 becomes 30 and 100005
    // becomes 1. A value the form has no code for is dropped and not rounded: 6144 writes no
    // dh02-0, and 704x576 no dq key.
    const TFormCase kCases[] = {
        {CanonVideoForm::Sxx,
         CanonStreamForm::Sxx,
         47,
         H264("1280x960", 30, 60, 2048),
         {},
         "&dp00=0&dr03=3&dr01=1&da05=2&dq04-0=3&dh10=2&dh03-0=3&dh04-0=0&dh05-0=3&dh00-0=1&dh02-0=9&dh03-1=1&dh04-1=1",
         "&ig10-0=4&ig10-1=1&ig10-2=1&ig10-3=1&ig10-4=1&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0"},
        {CanonVideoForm::H43,
         CanonStreamForm::Sxx,
         47,
         H264("1280x960", 30, 60, 2048),
         {},
         "&dp00=0&dr03=3&dr01=1&da05=2&dq04-0=3&dh03-0=3&dh04-0=0&dh05-0=3&dh00-0=1&dh02-0=9&dh10=2&dh03-1=1&dh04-1=4",
         ""},
        {CanonVideoForm::Sxx,
         CanonStreamForm::Sxx,
         48,
         Mjpeg("640x360", 70, 0),
         {},
         "&dp00=1&dr03=9&dr01=7&da05=2&dq32-0=5&dh10=2&dh03-0=7&dh04-0=1&dh03-1=7&dh04-1=1",
         "&ig10-0=2&ig11-0=30&ig10-1=1&ig10-2=1&ig10-3=1&ig10-4=1&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0"},
        {CanonVideoForm::Sxx, CanonStreamForm::Sxx, 47, H264("1280x960", 30, 45, 32, true, 50), Mjpeg("320x240", 30, 100005),
         "&dp00=0&dr03=3&dr01=1&da05=2&dq02-0=1&dh10=2&dh03-0=3&dh04-0=0&dh05-0=2&dh00-0=0&dh01-0=3&dh03-1=1&dh04-1=1",
         "&ig10-0=4&ig10-1=1&ig11-1=1&ig10-2=1&ig10-3=1&ig10-4=1&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0"},
        {CanonVideoForm::Sxx, CanonStreamForm::Sxx, 50, Mjpeg("704x576", 50, 10), H264("1920x1080", 100005, 3, 32),
         "&da05=2&dh10=2&dh04-0=1&dh03-1=6&dh04-1=0&dh05-1=4&dh00-1=1",
         "&ig11-0=10&ig10-1=5&ig10-2=1&ig10-3=1&ig10-4=1&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0"},
        {CanonVideoForm::M42,
         CanonStreamForm::M42,
         49,
         Mjpeg("1920x1080", 50, 5),
         {},
         "&da05=2&dh10=2&dh04-0=0&dh04-1=0",
         "&ig11-0=5&ig10-1=1&ig10-2=1&ig10-3=1&ig10-4=1&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0"},
        {CanonVideoForm::Hxx, CanonStreamForm::Hxx, 47, Mjpeg("480x270", 50, 10), H264("960x540", 12, 12, 8192),
         "&da05=2&dq11-0=3&dh03-0=5&dh04-0=1&dh05=1&dh00-0=1&dh02-0=13",
         "&ig10-0=1&ig11-0=10&ig10-1=4&ig10-2=0&ig10-3=0&ig10-4=0&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0"},
        {CanonVideoForm::Hxx,
         CanonStreamForm::Hxx,
         47,
         Mjpeg("320x240", 50, 10),
         {},
         "&da05=2&dq02-0=3",
         "&ig10-0=0&ig11-0=10&ig10-1=0&ig10-2=0&ig10-3=0&ig10-4=0&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0"},
        {CanonVideoForm::Mxx,
         CanonStreamForm::None,
         47,
         H264("640x480", 12, 12, 32),
         {},
         "&da05=2&dh03-0=2&dh04-0=1&dh00-0=1&dh02-0=0",
         ""},
        {CanonVideoForm::Mxx, CanonStreamForm::None, 47, H264("1280x960", 5, 12, 6144), {}, "&da05=2&dh03-0=3&dh00-0=1", ""},
        {CanonVideoForm::Cxx, CanonStreamForm::None, 47, Mjpeg("320x240", 50, 10, 180), {}, "&db05-0=1&da05=1", ""},
    };
    for (const TFormCase& each : kCases)
    {
        // The second stream is passed as a pointer into the case, which outlives both builder
        // calls.
        const TCanonSettingsInput input{each.first, each.second ? &*each.second : nullptr, each.mode, true};
        EXPECT_EQ(BuildCanonVideoParams(each.video, input), each.videoParams);
        if (!each.streamParams.empty() || each.stream == CanonStreamForm::None)
        {
            EXPECT_EQ(BuildCanonStreamParams(each.stream, input), each.streamParams);
        }
    }
}

// An empty request means that the move produces nothing to send, as when every axis of a VB-C60
// move is zero.
struct TCanonMove
{
    std::string_view className;
    TPTZMove move;
    std::string_view request;
};

// The VB-H41 scales a relative move by 36, so 10 gives 360, and turns the zoom sign round;
// products beyond 32 bits stop at the limits. Its continuous speed is the amount times 100, with
// the sign kept in the word, so -50 gives left and 5000. The VB-C60 answers a continuous move with
// one fixed step of 360 on a single axis, pan before tilt: 20 and 40 give pan=d360 and tilt=d0.
TEST(CanonPtz, BuildsTheRequestsOfEachGeneration)
{
    // A centre click runs from 0 to 1000 and is measured from 500, then divided by 5 towards zero:
    // 1000 gives 100 and 498 gives 0. Tilt counts the other way, so 0 gives 100. The subtraction
    // stops at the 32-bit limits, which is why INT32_MIN gives -429496729, a fifth of INT32_MIN
    // itself.
    const TCanonMove kCases[] = {
        {"CQVPeriphCanonVBH41", {PTZMoveKind::Center, 1000, 0, 0}, "/-wvhttp-01-/control.cgi?c.1.pan=v100&c.1.tilt=v100"},
        {"CQVPeriphCanonVBH41", {PTZMoveKind::Center, 498, 500, 0}, "/-wvhttp-01-/control.cgi?c.1.pan=v0&c.1.tilt=v0"},
        {"CQVPeriphCanonVBH41",
         {PTZMoveKind::Center, INT32_MIN, INT32_MAX, 0},
         "/-wvhttp-01-/control.cgi?c.1.pan=v-429496729&c.1.tilt=v-429496629"},
        {"CQVPeriphCanonVBH41",
         {PTZMoveKind::Relative, 10, -10, 10},
         "/-wvhttp-01-/control.cgi?c.1.pan=d360&c.1.tilt=d-360&c.1.zoom=d-360"},
        {"CQVPeriphCanonVBH41",
         {PTZMoveKind::Relative, INT32_MAX, INT32_MIN, INT32_MIN},
         "/-wvhttp-01-/control.cgi?c.1.pan=d2147483647&c.1.tilt=d-2147483648&c.1.zoom=d2147483647"},
        {"CQVPeriphCanonVBH41",
         {PTZMoveKind::Continuous, -50, 0, 0},
         "/-wvhttp-01-/"
         "control.cgi?c.1.pan=left&c.1.tilt=stop&c.1.zoom=stop&c.1.pan.speed.dir=5000&c.1.tilt.speed.dir=0&c.1.zoom.speed.dir=0"},
        {"CQVPeriphCanonVBH41",
         {PTZMoveKind::Continuous, 1, 2, -3},
         "/-wvhttp-01-/"
         "control.cgi?c.1.pan=right&c.1.tilt=up&c.1.zoom=wide&c.1.pan.speed.dir=100&c.1.tilt.speed.dir=200&c.1.zoom.speed.dir="
         "300"},
        {"CQVPeriphCanonVBH41", {PTZMoveKind{3}, 1, 1, 1}, ""},
        {"CQVPeriphCanonVBC60",
         {PTZMoveKind::Continuous, 0, -30, 5},
         "/-wvhttp-01-/OperateCamera?connection_id=&pan=d0&tilt=d-360&zoom=d0"},
        {"CQVPeriphCanonVBC60",
         {PTZMoveKind::Continuous, 20, 40, 0},
         "/-wvhttp-01-/OperateCamera?connection_id=&pan=d360&tilt=d0&zoom=d0"},
        {"CQVPeriphCanonVBC60", {PTZMoveKind::Continuous, 0, 0, 0}, ""},
        {"CQVPeriphCanonVBC60",
         {PTZMoveKind::Center, 600, 400, 0},
         "/-wvhttp-01-/OperateCameraOnScreen?connection_id=&pan=20&tilt=20"},
    };
    for (const TCanonMove& each : kCases)
        EXPECT_EQ(MakeModel(each.className)->BuildPtzMoveRequest(each.move, nullptr), each.request) << each.request;

    // The fraction is cut towards zero, so 876.9 gives 876 and -56.7 gives -56, and the speed of
    // 100 is sent as 10000. The same preset is reused below, so an axis that is not set again
    // keeps its last value.
    CQVPTZPosition preset;
    preset.SetPan(876.9f);
    preset.SetTilt(-56.7f);
    preset.SetZoom(4000.0f);
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBH41")->BuildPtzGotoRequest(preset, 100, nullptr),
              "/-wvhttp-01-/control.cgi?c.1.pan=876&c.1.tilt=-56&c.1.zoom=4000&c.1.pan.speed.pos=10000"
              "&c.1.tilt.speed.pos=10000&c.1.zoom.speed.pos=10000");
    // A position that no camera reaches goes as the nearest angle that one does: half a turn either way.
    preset.SetZoom(std::numeric_limits<float>::quiet_NaN());
    preset.SetPan(1e20f);
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBC60")->BuildPtzGotoRequest(preset, 100, nullptr),
              "/-wvhttp-01-/OperateCamera?connection_id=&pan=18000&tilt=-56&zoom=0");
    preset.SetPan(-2147483.75f);
    preset.SetTilt(1e9f);
    // Zoom has no negative side: -5 becomes 0, as does the NaN above, whereas pan and tilt reach
    // down to -18000.
    preset.SetZoom(-5);
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBH41")->BuildPtzGotoRequest(preset, 100, nullptr),
              "/-wvhttp-01-/control.cgi?c.1.pan=-18000&c.1.tilt=18000&c.1.zoom=0&c.1.pan.speed.pos=10000"
              "&c.1.tilt.speed.pos=10000&c.1.zoom.speed.pos=10000");
    preset.SetZoom(36000.5f);
    EXPECT_THAT(MakeModel("CQVPeriphCanonVBC60")->BuildPtzGotoRequest(preset, 100, nullptr), testing::EndsWith("&zoom=18000"));
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBC60")->BuildPtzPositionRequest(nullptr), "/-wvhttp-01-/CameraPosition");
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBH41")->BuildPtzPositionRequest(nullptr), "/-wvhttp-01-/GetCameraInfo");
    // An empty string tells the caller that there is no request for storing a preset on this
    // model.
    EXPECT_EQ(MakeModel("CQVPeriphCanonVBH41")->BuildPtzSetPresetRequest(preset), "");
}

// The position becomes valid only when the zoom line is read up to its line end. A reply cut off
// before that can still change pan and tilt, so callers have to look at IsValid and not at the
// values.
TEST(CanonPtz, ReadsAPositionOnlyWithItsThreeLineEnds)
{
    // Stays in scope for the whole test: -120.5 has to be read with a point whatever the number
    // format of the current locale is.
    const test::FrenchNumbers french;
    CQVPTZPosition preset;
    ReadCanonPosition("pan_current_value=-120.5\r\ntilt_current_value=30\r\n", preset);
    EXPECT_EQ(preset.GetPan(), -120.5f);
    EXPECT_EQ(preset.GetTilt(), 30.0f);
    EXPECT_FALSE(preset.IsValid());
    ReadCanonPosition("pan_current_value=1\ntilt_current_value=2\nzoom_current_value=800", preset);
    EXPECT_FALSE(preset.IsValid());
    EXPECT_EQ(preset.GetZoom(), 0.0f);
    // Text that is not a number reads as 0 and does not spoil the position, because only the line
    // ends decide whether it is valid.
    ReadCanonPosition("pan_current_value=1\ntilt_current_value=x\nzoom_current_value=800\n", preset);
    EXPECT_TRUE(preset.IsValid());
    EXPECT_EQ(preset.GetTilt(), 0.0f);
    EXPECT_EQ(preset.GetZoom(), 800.0f);
}

// The id ends at a line end, a space, an ampersand or the end of the text, and is cut at 64
// characters, so a reply of any length gives a bounded id. A missing key and an empty value both
// give an empty string.
TEST(CanonPtz, TakesASessionIdOnlyUpToItsEnd)
{
    EXPECT_EQ(CQVPTZCanonCxx::ParseConnectionId("s:=1\nconnection_id=ab12\r\nx=1"), "ab12");
    EXPECT_EQ(CQVPTZCanonCxx::ParseConnectionId("connection_id=ab 12"), "ab");
    EXPECT_EQ(CQVPTZCanonCxx::ParseConnectionId("connection_id=ab&camera=1"), "ab");
    EXPECT_EQ(CQVPTZCanonCxx::ParseConnectionId("connection_id=" + std::string(100, 'z')), std::string(64, 'z'));
    EXPECT_EQ(CQVPTZCanonCxx::ParseConnectionId("connection_id=\r\n"), "");
    EXPECT_EQ(CQVPTZCanonCxx::ParseConnectionId("no session"), "");
}

} // namespace
