// The driver of the Dynsa cameras that have one of their own (DynsaRows.cpp). Their streams read RTSP from a fixed path and
// send no configuration. Threads are as for CQVPeriphBasic.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"

class CQVPeriphDynsa : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphDynsa(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphDynsa"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
