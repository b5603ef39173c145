// The Sony drivers of the fifth to seventh CGI generations, and the universal driver that asks a camera for its generation.
// Those that detect ask the camera over HTTP what it can do, keep the answers in the descriptor and answer from it afterwards, so
// that a loaded device needs no new detection. A detection works on a copy and changes the device only when it succeeds.
//
// AutoDetect blocks its caller, up to 5 s a request and about two dozen requests; every wait ends on the caller's stop. The other
// threads are as for CQVPeriphBasic.
#pragma once

#include "Periphs/Drivers/Sony/QVPeriphSony.h"

// The fifth generation: two streams with the camera's own encoder settings, and PTZ with presets kept in the camera.
class CQVPeriphSony_V5 : public CQVPeriphSony
{
public:
    static constexpr PeriphType kType = 0x01080021;

    CQVPeriphSony_V5();

    std::string_view GetClassName() const override { return "CQVPeriphSony_V5"; }

    int GetCGIVersion() const override { return 5; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioBasic* CreateAudio() override;
    CQVPTZBasic* CreatePTZ() override;

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
    std::string BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const override;
    std::string BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const override;

    static TDeviceModel Describe();
};

// The shared steps of the detections: one question on its own connection (a 401 answered once with Digest when asked), the value
// of a key in a reply, and the audio codecs that a descriptor marks.
std::optional<std::string> AskSonyCamera(const CQVPeriphBasic& device, std::string_view path, bool answersDigest = false);
std::optional<std::string> FindSonyKey(std::string_view reply, std::string_view key);
CodecNames ListSonyAudioCodecs(const TAudioCaps& audio);
// The values of the capability inquiries: sizes as width and height pairs taken from the end, frame rates in decimal. Each keeps
// at most a list's worth.
TCapabilityList ParseSonySizes(std::string_view value);
TCapabilityList ParseSonyFrameRates(std::string_view value, bool skipsFractions);

// What the sixth and seventh generations' detections differ in.
struct TSonyDetectionRules
{
    int cgiVersion = 6;
    bool readsPtz = true;            // else a camera has no PTZ, whatever it says
    bool readsAudioCodecs = false;   // from "&AudioOutSupportedCodec="
    bool advancesOnAnyReply = false; // else a capability step needs its key
    bool skipsFractionalRates = false;
    TCapabilityList h264VbrQualities = {}; // written when the camera names its H.264 qualities; none asks nothing
    TCapabilityList mjpegQualities = {};
    bool writesBitRateLists = true; // the fixed lists below, before the bit-rate modes are asked
    TCapabilityList h264CbrBitRates = {};
    TBitRates mjpegMaxBitRates = {};
};

// A driver whose capabilities the camera tells, while it detects; a model row otherwise.
class CQVPeriphSonyDetected : public CQVPeriphSony
{
public:
    ~CQVPeriphSonyDetected() override;

    std::string GetDisplayName() const override;
    TStreamCounts GetStreamCounts() const override;
    TCapabilityList GetRotations() const override;
    CodecNames GetVideoCodecs(int stream) const override;
    TCapabilityList GetResolutions(int stream, std::string_view codec) const override;
    TCapabilityList GetQualities(int stream, std::string_view codec) const override;
    TCapabilityList GetFrameRates(int stream, std::string_view codec) const override;
    bool HasGov(int stream, std::string_view codec) const override;
    BitRateControl HasVbrCbr(int stream, std::string_view codec) const override;
    TCapabilityList GetVbrQualities(int stream, std::string_view codec) const override;
    int HasAudioIn() const override;
    int HasAudioOut() const override;
    TPTZCaps GetPTZCaps() const override;
    TIOCaps GetIOCounts() const override;

    CQVAudioBasic* CreateAudio() override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
    CQVModuleIOBasic* CreateModuleIO() override;
    CQVPTZBasic* CreatePTZ() override;

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
    std::string BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const override;
    std::string BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const override;

protected:
    CQVPeriphSonyDetected(TDeviceModel model, bool detecting);

    // Questions the camera by the rules into a copy of the descriptor, which the caller commits. Nothing when the camera is not
    // of that generation or stops answering before its first stream is known.
    std::optional<CQVPeriphDescriptor> Detect(const TSonyDetectionRules& rules) const;
    // Takes the detected capabilities, with what `alsoAdopt` sets, while the device's objects are stopped; then chooses and
    // applies the settings that they allow.
    void Commit(const CQVPeriphDescriptor& detected, const std::function<void()>& alsoAdopt = {});

    bool IsDetecting() const { return IsAutoDetecting(); }
};

class CQVPeriphSony_V6 : public CQVPeriphSonyDetected
{
public:
    static constexpr PeriphType kType = 0x0108001d;

    CQVPeriphSony_V6() : CQVPeriphSony_V6(Describe(), true) {}

    std::string_view GetClassName() const override { return "CQVPeriphSony_V6"; }

    int GetCGIVersion() const override { return 6; }
    bool AutoDetect() override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    static TDeviceModel Describe();
    static TSonyDetectionRules GetRules();

protected:
    CQVPeriphSony_V6(TDeviceModel model, bool detecting) : CQVPeriphSonyDetected(std::move(model), detecting) {}
};

class CQVPeriphSony_V7 : public CQVPeriphSonyDetected
{
public:
    static constexpr PeriphType kType = 0x0108001e;

    CQVPeriphSony_V7() : CQVPeriphSony_V7(Describe()) {}

    std::string_view GetClassName() const override { return "CQVPeriphSony_V7"; }

    int GetCGIVersion() const override { return 7; }
    CodecNames GetAudioInCodecs() const override;
    CodecNames GetAudioOutCodecs() const override;
    TCapabilityList GetAudioInBitRates(std::string_view codec) const override;
    TCapabilityList GetAudioOutBitRates(std::string_view codec) const override;
    bool AutoDetect() override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    static TDeviceModel Describe();
    static TSonyDetectionRules GetRules();

protected:
    explicit CQVPeriphSony_V7(TDeviceModel model) : CQVPeriphSonyDetected(std::move(model), true) {}
};

// A model of the sixth generation whose capabilities are fixed: it never detects.
class CQVPeriphSonyHM662 : public CQVPeriphSony_V6
{
public:
    static constexpr PeriphType kType = 0x0108001c;

    CQVPeriphSonyHM662() : CQVPeriphSony_V6(Describe(), false) {}

    std::string_view GetClassName() const override { return "CQVPeriphSonyHM662"; }

    static TDeviceModel Describe();
};

// Asks the camera for its CGI generation and then serves it as that generation's driver does, with no vendor library. The
// generation found is saved with the device, so that a load creates the same objects.
class CQVPeriphSony_Universal : public CQVPeriphSonyDetected
{
public:
    static constexpr PeriphType kType = 0x0108001b;

    CQVPeriphSony_Universal();

    std::string_view GetClassName() const override { return "CQVPeriphSony_Universal"; }

    int GetCGIVersion() const override { return m_cgiVersion; }
    std::string GetPtzCommandPath() const override;
    std::string GetPtzInquiryPath() const override;
    std::string GetStreamPath() const override;
    std::string GetSnapshotPath() const override;
    std::string GetCameraSettingsPath() const override;
    std::string GetImageSizeValue(std::string_view resolution) const override;

    bool AutoDetect() override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioBasic* CreateAudio() override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
    CQVModuleIOBasic* CreateModuleIO() override;
    CQVPTZBasic* CreatePTZ() override;

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
    std::string BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const override;
    std::string BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const override;
    std::string BuildPtzPositionRequest(const CQVVideoBasic* video) const override;
    void ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& position) const override;

    void Exchange(SettingsArchive& archive) override;

    static TDeviceModel Describe();

protected:
    void ExchangeDriverKeys(SettingsArchive& archive) override; // the generation, once configured

private:
    bool IsLaterGeneration() const { return m_cgiVersion >= 5 && m_cgiVersion <= 7; }
    bool UsesUniversalPtzTexts() const;
    std::optional<CQVPeriphDescriptor> DetectFromRow(TDeviceModel row, std::string_view systemReply) const;

    int m_cgiVersion = 0; // 0 until detected
};
