// The SNC-VM772R, a 4K camera that delivers its picture in five display modes, as one view or as several cropped views. The
// camera itself carries the sound and no video; each view is a channel device that carries the view's streams. A mode change
// replaces every view, with its streams, while the device is stopped.
// Threads are as for CQVPeriphBasic.
#pragma once

#include "Periphs/Drivers/Sony/QVPeriphSonyDetected.h"

// What the camera and its views answer alike, whatever the camera's detection found: a fixed name and rotations, sound in only,
// no PTZ and no contacts.
class CQVPeriphSonyVM772RFamily : public CQVPeriphSony_V7
{
public:
    std::string GetDisplayName() const override { return CQVPeriphModel::GetDisplayName(); }
    TCapabilityList GetRotations() const override { return CQVPeriphModel::GetRotations(); }
    int HasAudioIn() const override { return 1; }
    CodecNames GetAudioInCodecs() const override { return CQVPeriphModel::GetAudioInCodecs(); }
    int HasAudioOut() const override { return 0; }
    CodecNames GetAudioOutCodecs() const override { return {}; }
    TPTZCaps GetPTZCaps() const override { return CQVPeriphModel::GetPTZCaps(); }
    TIOCaps GetIOCounts() const override { return {}; }

protected:
    using CQVPeriphSony_V7::CQVPeriphSony_V7;
};

class CQVPeriphSonyVM772R : public CQVPeriphSonyVM772RFamily
{
public:
    static constexpr PeriphType kType = 0x0108001f;
    static constexpr int kDefaultMode = 57;

    CQVPeriphSonyVM772R();
    ~CQVPeriphSonyVM772R() override;

    std::string_view GetClassName() const override { return "CQVPeriphSonyVM772R"; }

    void CreateObjects(bool allChannels) override;
    CQVVideoBasic* CreateVideo(std::string_view /*codec*/, int /*listIndex*/) override { return nullptr; }
    CQVPeriphBasic* CreateChild(int channel) override;
    void SetDisplayMode(int mode) override;
    void ApplySettings() override;
    void ValidateSettings() override;
    bool SetStreamCodec(int listIndex, std::string_view codec) override;

    static TDeviceModel Describe();

private:
    void AssignVideoNumbers();
    void AgreeOnRotation();
};

// One view of a VM772R. Its codecs, sizes and frame rates come from its mode and its place among the views.
class CQVPeriphSonyVM772RSub : public CQVPeriphSonyVM772RFamily
{
public:
    static constexpr PeriphType kType = 0x01080020;

    CQVPeriphSonyVM772RSub();

    std::string_view GetClassName() const override { return "CQVPeriphSonyVM772RSub"; }

    CodecNames GetVideoCodecs(int stream) const override;
    TCapabilityList GetResolutions(int stream, std::string_view codec) const override;
    TCapabilityList GetFrameRates(int stream, std::string_view codec) const override;
    std::string FormatFrameRate(int32_t frameRate) const override;

    bool AutoDetect() override { return false; } // its camera is detected, not the view
    CQVAudioBasic* CreateAudio() override { return nullptr; }
    CQVListAudioBasic& GetFedAudioList() override;
    void ChooseDefaultSettings() override;

    void FillViewCapabilities();
    static CodecNames GetViewCodecs(int mode, int stream);
    static TCapabilityList GetViewResolutions(int mode, int view, int stream);
    static TCapabilityList GetViewFrameRates(int mode);
};
