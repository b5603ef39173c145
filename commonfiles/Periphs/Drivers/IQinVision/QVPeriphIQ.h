// The IQinVision cameras. Their generations differ in whether they stream H.264, take a rotation, and reduce the JPEG picture
// by a factor of their own; the models are rows of IQinVisionRows.cpp. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/IQinVision/QVVideoIQ.h"
#include "Periphs/Drivers/VendorModelLists.h"

#include <array>

struct TIQGeneration
{
    bool streamsH264 = false;
    bool takesRotation = true;
    // The labels that the factors 1, 4 and 8 stand for; any other asks for 2. None: the camera has no factor.
    std::optional<std::array<std::string_view, 3>> downscales = {};
};

class CQVPeriphIQ : public CQVPeriphVendorModel, public IIQPaths
{
public:
    CQVPeriphIQ(TDeviceModel model, TIQGeneration generation);

    std::string_view GetClassName() const override { return "CQVPeriphIQ"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    std::string GetConfigPath() const override { return "/set.oid?"; }
    // Which of its streaming modes a camera takes for which streams is not known here: it keeps its own.
    std::string GetStreamMode() const override { return {}; }
    std::string GetDownscale(std::string_view codec, std::string_view resolution) const override;
    bool HasRotationSetting() const override { return m_generation.takesRotation; }

private:
    const TIQGeneration m_generation;
};
