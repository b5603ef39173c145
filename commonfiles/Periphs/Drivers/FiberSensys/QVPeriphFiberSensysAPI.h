// The Fiber SenSys perimeter sensor. This program does not speak its protocol, so the device only keeps its connection settings
// and its model name: it has no stream and no point, and starting it starts nothing. The network search finds it whatever model
// it announces, and names it after that model. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/QVPeriphModel.h"

class CQVPeriphFiberSensysAPI : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x04040001;

    CQVPeriphFiberSensysAPI()
        : CQVPeriphModel({.type = kType, .name = "Fiber SenSys (API V1.0)", .channelCount = 0, .streamCounts = {}})
    {
        SetOffersDefaultParameters(false);
    }

    std::string_view GetClassName() const override { return "CQVPeriphFiberSensysAPI"; }
    std::string GetDisplayName() const override { return GetTypeName(); } // the model that the search found

protected:
    // The model name is all that is known of the device, so it is kept with the settings.
    void ExchangeDriverKeys(SettingsArchive& archive) override;
};
