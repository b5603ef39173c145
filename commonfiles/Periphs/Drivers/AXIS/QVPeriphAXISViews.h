// The AXIS cameras that deliver their picture as several views. The M3007 and M3027 choose a layout by display mode, and in
// the Quad view keep four streams that the PTZ manager visits as four presets. The Q3708 and Q6000 keep one stream per sensor.
// A stream asks for its view by its stream id.
//
// Threads are as for CQVPeriphBasic: the operations here run while the device is stopped.
#pragma once

#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"

inline constexpr int kOverviewMode = 8;
inline constexpr int kPanoramaMode = 9;
inline constexpr int kDoublePanoramaMode = 10;
inline constexpr int kQuadViewMode = 11;

// The sizes of a display mode, for the M3007 or, with `m3027`, the M3027.
TCapabilityList GetMultiViewSizes(int mode, bool m3027);

class CQVPeriphAXISMultiView : public CQVPeriphAXIS
{
public:
    static constexpr int kQuadViews = 4;
    static constexpr PeriphType kM3027Type = 0x01010077; // the model with a double panorama and sizes of its own

    explicit CQVPeriphAXISMultiView(TAxisRow row);
    ~CQVPeriphAXISMultiView() override;

    TCapabilityList GetDisplayModes() const override;

    void ApplySettings() override;
    bool SetStreamCodec(int listIndex, std::string_view codec) override;
    void SetDisplayMode(int mode) override;

protected:
    void BeforeLoad() override;
    void OnDisplayModeLoaded() override { InstallModeSizes(GetDisplayMode()); }

private:
    bool IsM3027() const { return GetRow().model.type == kM3027Type; }
    void InstallModeSizes(int mode);
    void AssignViewStreams();
    void BindQuadTour(const std::vector<CQVVideoBasic*>& views);
    void KeepFirstVideo();
    void MakeQuadVideos();
};

class CQVPeriphAXISMultiSensor : public CQVPeriphAXIS
{
public:
    explicit CQVPeriphAXISMultiSensor(TAxisRow row) : CQVPeriphAXIS(std::move(row)) {}
    ~CQVPeriphAXISMultiSensor() override;

    void ApplySettings() override;
    void SyncFromObjects() override;

private:
    int GetViewCount() const { return GetRow().model.channelCount; }
    void BuildViewVideos();
    void NumberViews();

    bool m_viewsBuilt = false;
};
