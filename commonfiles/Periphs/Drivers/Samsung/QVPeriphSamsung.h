// The Samsung cameras: those with the older CGI interface, the SNC-550 with its own protocol, and those with SUNAPI 2.0, whose
// sound comes and goes through the RTSP connection of their first stream. The models are rows of SamsungRows.cpp. QVPeriphBasic.h
// has the owner and the threads.
#pragma once

#include "Periphs/Drivers/Samsung/QVVideoSamsung.h"
#include "Periphs/Drivers/Samsung/QVVideoSamsungOld.h"
#include "Periphs/Drivers/VendorModelLists.h"

class CQVPeriphSamsung : public CQVPeriphVendorModel, public ISamsungPaths
{
public:
    explicit CQVPeriphSamsung(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphSamsung"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    std::string GetBasicCgiPath() const override { return "/cgi-bin/basic.cgi?"; }
    std::string GetSystemCgiPath() const override { return "/cgi-bin/system.cgi?"; }
};

// The SNC-550, whose video comes over the camera's own SDVR protocol.
class CQVPeriphSamsungSNC550 : public CQVPeriphSamsung
{
public:
    using CQVPeriphSamsung::CQVPeriphSamsung;

    std::string_view GetClassName() const override { return "CQVPeriphSamsungSNC550"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};

class CQVPeriphSamsungSUNAPI20 : public CQVPeriphVendorModel
{
public:
    static constexpr int32_t kMjpegProfile = 10;
    static constexpr int32_t kCodedProfile = 2; // MPEG-4 and H.264

    explicit CQVPeriphSamsungSUNAPI20(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphSamsung_SUNAPI20"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
};

// The one model of the older interface: a template of the SUNAPI driver, which the factory makes in its place.
std::unique_ptr<CQVPeriphBasic> MakeSamsungSNO5080R();
