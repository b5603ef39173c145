// The BlueEyeVideo BTOP people counter. This program does not speak its protocol, so the device only keeps its connection
// settings: it has no stream and no point, and starting it starts nothing. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/QVPeriphModel.h"

class CQVPeriphBlueEyeVideoBTOP : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x04030001;

    CQVPeriphBlueEyeVideoBTOP()
        : CQVPeriphModel({.type = kType, .name = "BlueEyeVideo BTOP", .channelCount = 0, .streamCounts = {}})
    {
        SetOffersDefaultParameters(false);
    }

    std::string_view GetClassName() const override { return "CQVPeriphBlueEyeVideoBTOP"; }
};
