// The Bosch cameras. The fixed line (VG4 dome, NDC-274) streams over RTSP with the camera's own encoder settings and moves by
// RCP+ commands sent as HTTP requests. The detecting line is the ONVIF driver with RCP+ questions for the input and output
// counts, an RCP+ I/O module, and the panoramic model's display modes.
//
// Threads are as for CQVPeriphBasic; the RCP+ exchanges of AutoDetect and SetDisplayMode block their caller, at most 5 s and
// 2 s a command, and end on the caller's stop.
#pragma once

#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/QVPeriphModel.h"
#include "Periphs/Videos/QVVideoRTSP.h"

class CQVPeriphBosch : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x01240000;

    explicit CQVPeriphBosch(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphBosch"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;

    // Two characters for a speed of -100 to 100; a speed beyond is brought back into that range.
    static std::string FormatSpeed(int32_t speed);
};

// The video of the fixed line: the codec picks the path, and nothing else is asked of the camera.
class CQVVideoBosch : public CQVVideoRTSP
{
public:
    CQVVideoBosch();

    std::string_view GetClassName() const override { return "CQVVideoBosch"; }

protected:
    std::string GetRtspUrl() override;
};

class CQVPeriphBoschONVIF : public CQVPeriphONVIF
{
public:
    static constexpr PeriphType kCameraType = 0x01240003;
    static constexpr PeriphType kServerType = 0x02060001;

    CQVPeriphBoschONVIF() : CQVPeriphBoschONVIF(kCameraType, "Bosch (ONVIF/RCP+)") {}
    ~CQVPeriphBoschONVIF() override;

    std::string_view GetClassName() const override { return "CQVPeriphBoschONVIF"; }

    bool AutoDetect() override;
    void SetMultiChannel(bool several) override;
    CQVModuleIOBasic* CreateModuleIO() override;

    // For RCP+, which has no TLS.
    void ConfigureRcpClient(class CQVRCPPlusClient& client) const;

protected:
    CQVPeriphBoschONVIF(PeriphType type, std::string name);
    std::unique_ptr<CQVPeriphONVIF> NewChannelDevice() const override { return std::make_unique<CQVPeriphBoschONVIF>(); }

private:
    std::optional<int32_t> AskCount(uint16_t command) const;
};

// The panoramic model: only the second channel's device offers the six layouts, each told to the camera by RCP+.
class CQVPeriphBoschIP7000MP : public CQVPeriphBoschONVIF
{
public:
    static constexpr PeriphType kCameraType = 0x01240004;
    static constexpr PeriphType kServerType = 0x02060002;
    static constexpr int kFirstMode = 61;

    CQVPeriphBoschIP7000MP();

    std::string_view GetClassName() const override { return "CQVPeriphBoschIP7000MP"; }
    std::string GetDisplayName() const override { return "Bosch FLEXIDOME IP panoramic 7000 MP"; }
    TCapabilityList GetDisplayModes() const override;

    void SetMultiChannel(bool several) override;
    CQVPeriphBasic* CreateChild(int channel) override;
    void CreateObjects(bool allChannels) override;
    void SetDisplayMode(int mode) override;

    static ResolutionId GetDisplayModeResolution(int mode);

protected:
    std::unique_ptr<CQVPeriphONVIF> NewChannelDevice() const override { return std::make_unique<CQVPeriphBoschIP7000MP>(); }

private:
    bool m_offersModes = false;
};
