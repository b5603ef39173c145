// The WV-SW458 fisheye camera. Each display mode fixes a mounting, the picture pattern that the image-mode request tells the
// camera, the sizes offered, whether PTZ is there, and in the quad-stream mode four first streams instead of one. Threads are as
// for CQVPeriphBasic: a mode change keeps the device stopped while it replaces streams.
#pragma once

#include "Periphs/Drivers/Panasonic/QVPeriphPanasonic.h"

class CQVPeriphPanasonicWVSW458 : public CQVPeriphPanasonicWV
{
public:
    static constexpr PeriphType kType = 0x010e000c;
    static constexpr int kFirstMode = 12; // the modes run from this one to the quad-stream mode
    static constexpr int kQuadStreams = 22;
    static constexpr int kFisheye3M = 20;

    CQVPeriphPanasonicWVSW458();

    std::string_view GetClassName() const override { return "CQVPeriphPanasonicWVSW458"; }

    std::string GetImgModeParams() const override;

    void SetDisplayMode(int mode) override;
    void ApplySettings() override;
    bool SetStreamCodec(int listIndex, std::string_view codec) override;
    void SyncFromObjects() override;

    static TCapabilityList GetModeResolutions(int mode);

protected:
    void BeforeLoad() override;

private:
    void ApplyModeToStreams();
    void InstallModeResolutions(int mode);
    void RebuildFirstStreams(int mode);
    void SetPtzAxes();
};

TDeviceModel DescribePanasonicSW458(); // in the first of its modes
