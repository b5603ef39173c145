// The Optex PIE-1 event converter. This program does not speak its protocol, so the device only keeps its connection settings:
// it has no stream and no point, and starting it starts nothing. The network search has no rule for Optex: it is added from the
// catalogue. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/QVPeriphModel.h"

class CQVPeriphOptexPIE1 : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x04050001;

    CQVPeriphOptexPIE1() : CQVPeriphModel({.type = kType, .name = "Optex PIE-1", .channelCount = 0, .streamCounts = {}})
    {
        SetOffersDefaultParameters(false);
    }

    std::string_view GetClassName() const override { return "CQVPeriphOptexPIE1"; }
};
