// Drivers that exist only here: a camera that can do a little of everything, a video server, and a model that detects itself.
#pragma once

#include "Periphs/DeviceFactory.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Periphs/QVPeriphModel.h"
#include "System/Text/Format.h"

#include <gmock/gmock.h>

// Two of these ids change how a TestCamera sets itself up: kDetected turns on its auto detection
// and kChannel makes it a channel.
inline constexpr PeriphType kCamera = 0x017f0001;
inline constexpr PeriphType kChannel = 0x017f0002;
inline constexpr PeriphType kDetected = 0x017f0003;
inline constexpr PeriphType kTemplate = 0x017f0004;
inline constexpr PeriphType kServer = 0x027f0001;

// Both streams offer both codecs under the same limits, so one caps value is built and copied into
// all four entries. A field that isn't named takes its default, so a test that needs another
// capability must have it set here, in the order in which TDeviceModel declares its fields.
inline TDeviceModel RichModel(PeriphType type = kCamera)
{
    const TVideoCodecCaps caps{.resolutions = {34, 37, 47, 12}, // 320x180, 1280x720, 640x360, 640x480
                               .qualities = {70, 50, 30},
                               .frameRates = {15, 0, 25, 30},
                               .maxBitRates = {4096, 8192},
                               .cbrBitRates = {512, 2048}};
    return {.type = type,
            .name = "Rich",
            .streamCounts = {2, 2},
            .displayModes = {1, 9},
            .rotations = {0, 180},
            .firstStream = {{kCodecMJPEG, caps}, {kCodecH264, caps}},
            .secondStream = {{kCodecMJPEG, caps}, {kCodecH264, caps}},
            .audioIn = {kCodecPCM, kCodecG711A},
            .audioOut = {kCodecG726},
            .ptz = {.panTilt = true},
            .io = {.inputs = 2, .outputs = 1},
            .sipAudio = true};
}

// Each object that is made here is handed over by its unique_ptr, so the call owns it and the
// returned pointer only borrows it.
class TestCall : public CQVSIPBasic
{
public:
    CQVAudioBasic* CreateAudioIn() override { return SetAudioIn(std::make_unique<CQVAudioGeneric>()); }
    CQVAudioSpeakerBasic* CreateSpeaker() override { return SetSpeaker(std::make_unique<CQVAudioSpeakerBasic>()); }
};

class TestCamera : public CQVPeriphModel
{
public:
    explicit TestCamera(TDeviceModel model = RichModel()) : CQVPeriphModel(std::move(model))
    {
        // The type is read back through GetIdentity() because the parameter has already been moved
        // into the base.
        SetAutoDetecting(GetIdentity().type == kDetected);
        if (GetIdentity().type == kChannel)
            MakeChannel();
    }
    // The device is stopped while this class is still whole: once this body has ended, a virtual
    // call would no longer reach the overrides below.
    ~TestCamera() override { StopDevice(); }

    using CQVPeriphBasic::Attach;

    // The stream id tells for which codec the stream was made.
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override
    {
        // A test makes a stream fail by putting its codec's name in m_refusedCodec: the result is
        // then null and nothing is attached to the list.
        CQVVideoBasic* video = codec == m_refusedCodec ? nullptr : Attach(std::make_unique<CQVVideoBasic>(), listIndex);
        if (video)
            video->SetStreamId(GetCodecIndex(codec));
        return video;
    }
    CQVAudioBasic* CreateAudio() override { return Attach(std::make_unique<CQVAudioGeneric>()); }
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override { return Attach(std::make_unique<CQVAudioSpeakerBasic>()); }
    CQVModuleIOBasic* CreateModuleIO() override { return Attach(std::make_unique<CQVModuleIOBasic>()); }
    CQVSIPBasic* CreateSIP() override { return Attach(std::make_unique<TestCall>()); }

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic*) const override
    {
        // A move of x 1, y -2 and z 0 gives "/move?1,-2,0". The stream isn't looked at, so both
        // streams give the same request.
        return Format("/move?%d,%d,%d", move.x, move.y, move.z);
    }
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int, const CQVVideoBasic*) const override
    {
        return "/goto?" + preset.GetName();
    }
    std::string BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const override { return "/set?" + preset.GetName(); }
    std::string BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const override { return "/remove?" + preset.GetName(); }
    std::string BuildPtzPositionRequest(const CQVVideoBasic*) const override { return "/where"; }

    void ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& position) const override
    {
        // The number starts four characters on, behind "pan=", so "pan=12.5" sets a pan of 12.5. A
        // reply without that key leaves the position as it was, its valid flag included.
        if (const size_t at = reply.find("pan="); at != std::string_view::npos)
        {
            position.SetPan(ParseFloat(reply.substr(at + 4)));
            position.SetValid(true);
        }
    }

    // The list must already hold a stream, since neither the list nor its head is checked for
    // null.
    CQVVideoBasic& Video(int list = 0) { return *GetVideoList(list)->GetHead(); }

    std::string m_refusedCodec = "none";
};

// Declared ahead because each needs the other: TestServer's constructor uses the factory, and the
// factory's table needs the whole TestServer.
inline const DeviceFactory& TestFactory();

class TestServer : public CQVPeriphModel
{
public:
    TestServer() : CQVPeriphModel(RichModel(kServer))
    {
        // RichModel gives no channel count, so it is set here, before MakeVideoServer runs.
        GetDescriptor().video.channelCount = 4;
        MakeVideoServer(TestFactory());
    }

    CQVPeriphBasic* CreateChild(int channel) override
    {
        // The kChannel type makes the camera turn itself into a channel in its constructor, so it
        // is one before it is attached.
        return AttachChannel(std::make_unique<TestCamera>(RichModel(kChannel)), channel);
    }
};

inline const DeviceFactory& TestFactory()
{
    // A model with only a type and a name, so a device made by it has none of RichModel's
    // capabilities. Its type is kDetected even where it is listed under another id, such as
    // kTemplate, so it detects itself there too.
    const DeviceMaker blank = [] { return std::make_unique<TestCamera>(TDeviceModel{kDetected, "Blank"}); };
    // Built on the first call and shared by all later ones, so the returned reference stays good.
    // The brand rules overlap: the exact model in the first also has a '6' at index 6, counted
    // from zero, and a name that begins with "VS" also contains it. Keep the narrower rule ahead
    // of the wider one.
    static const DeviceFactory factory({{kCamera, MakeDevice<TestCamera>},
                                        {kChannel, [] { return std::make_unique<TestCamera>(RichModel(kChannel)); }},
                                        {kDetected, blank},
                                        {kTemplate, blank, MakeDevice<TestCamera>},
                                        {kServer, MakeDevice<TestServer>}},
                                       {{BrandIndex::Sony, ModelEquals({"A", "SNC-VB600"}), MakeDevice<TestCamera>},
                                        {BrandIndex::Sony, ModelHasCharacter(6, '6', "SNC"), blank, "Sony "},
                                        {BrandIndex::Sony, ModelBeginsWith({"VS"}), MakeDevice<TestServer>},
                                        {BrandIndex::Sony, ModelContains({"VS"}), blank, ""},
                                        {BrandIndex::ONVIF, AnyModel(), blank, "ONVIF - "}});
    return factory;
}
