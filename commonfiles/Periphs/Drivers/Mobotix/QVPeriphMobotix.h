// The MOBOTIX cameras (MobotixRows.cpp): one stream class for all, JPEG or MxPEG, a SIP call for their intercom, and the
// display modes of their lenses. Several models start at their full sensor size. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/Mobotix/QVVideoMobotix.h"
#include "Periphs/Drivers/VendorModelLists.h"

class CQVPeriphMobotix : public CQVPeriphVendorModel, public IMobotixModel
{
public:
    CQVPeriphMobotix(TDeviceModel model, bool rotatesBoth, bool fullSensorFirst)
        : CQVPeriphVendorModel(std::move(model)), m_rotatesBoth(rotatesBoth), m_fullSensorFirst(fullSensorFirst)
    {
    }
    ~CQVPeriphMobotix() override { StopDevice(); }

    std::string_view GetClassName() const override { return "CQVPeriphMOBOTIX"; }

    void ChooseDefaultSettings() override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVSIPBasic* CreateSIP() override;

    bool RotatesBothImages() const override { return m_rotatesBoth; }

private:
    const bool m_rotatesBoth;
    const bool m_fullSensorFirst;
};
