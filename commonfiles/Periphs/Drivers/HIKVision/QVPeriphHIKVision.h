// The HIKVision cameras. Their models differ only in data (HIKVisionRows.cpp); the one multi-view model is a server whose
// channels are its views, each streaming on its own ISAPI channel. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"

class CQVPeriphHIKVision : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphHIKVision(TDeviceModel model);

    std::string_view GetClassName() const override { return "CQVPeriphHIKVision"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
};

// A view of the multi-view camera, made by it or from a stored code.
class CQVPeriphHIKVisionDS2CD6332FWDSub : public CQVPeriphHIKVision
{
public:
    static constexpr PeriphType kType = 0x01160009;

    CQVPeriphHIKVisionDS2CD6332FWDSub();
    std::string_view GetClassName() const override { return "CQVPeriphHIKVisionDS2CD6332FWDSub"; }
};

// The multi-view camera itself streams nothing: its views do.
class CQVPeriphHIKVisionDS2CD6332FWD : public CQVPeriphHIKVision
{
public:
    static constexpr PeriphType kType = 0x01160008;
    static constexpr int kViewCount = 4;

    CQVPeriphHIKVisionDS2CD6332FWD();
    std::string_view GetClassName() const override { return "CQVPeriphHIKVisionDS2CD6332FWD"; }

    CQVVideoBasic* CreateVideo(std::string_view /*codec*/, int /*listIndex*/) override { return nullptr; }
    CQVPeriphBasic* CreateChild(int channel) override;
};

TDeviceModel DescribeHIKVisionMultiView(PeriphType type);
