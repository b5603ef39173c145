// The MOBOTIX cameras (MobotixRows.cpp): one stream class for all, JPEG or MxPEG, a SIP call for their intercom, and the
// display modes of their lenses. Several models start at their full sensor size.
//
// In a display mode of several views the device keeps one visible stream a view in each stream list, and one hidden shared
// source a list (QVVideoMobotix.h). Each source has a lock of its own, a leaf: Open reads its list before it takes it, Dispatch
// feeds the views after it lets go, and Close lets go before it stops the source, whose thread may be waiting for it. A second
// lock is held while Dispatch feeds the open views; Close takes it for a moment, so that a view that closes gets no piece after
// it, and lets go before it stops the source. Open and Close run on the views' threads (a view's Stop holds its own lock
// meanwhile), Dispatch on the source's. The views change only while the device is stopped, as QVPeriphBasic.h says of every
// object, so the source keeps their list as it started.
#pragma once

#include "Periphs/Drivers/Mobotix/QVVideoMobotix.h"
#include "Periphs/Drivers/VendorModelLists.h"

#include <array>

class CQVPeriphMobotix : public CQVPeriphVendorModel, public IMobotixModel
{
public:
    CQVPeriphMobotix(TDeviceModel model, bool rotatesBoth, bool fullSensorFirst);
    ~CQVPeriphMobotix() override;

    std::string_view GetClassName() const override { return "CQVPeriphMOBOTIX"; }

    void ChooseDefaultSettings() override;
    void ApplySettings() override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVSIPBasic* CreateSIP() override;

    bool RotatesBothImages() const override { return m_rotatesBoth; }
    bool OpenSharedStream(int channel) override;
    bool CloseSharedStream(int channel) override;
    void DispatchSharedFrame(int channel, ByteSpan frame, int64_t timestamp) override;

    bool IsSharedStreamRunning(int channel) const;

private:
    struct TSharedSource;

    void KeepOneStreamAView();

    const bool m_rotatesBoth;
    const bool m_fullSensorFirst;
    std::array<std::unique_ptr<TSharedSource>, 2> m_sources;
};
