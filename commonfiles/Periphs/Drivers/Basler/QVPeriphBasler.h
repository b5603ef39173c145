// The driver of Basler IP cameras (one model, BaslerRows.cpp). Its streams set the camera up through the parameter interface,
// with replies read, and then wait 5 s. Threads are as for CQVPeriphBasic; the path getters only read constants.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"

class IBaslerPaths
{
public:
    static constexpr std::string_view kName = "IBaslerPaths";

    virtual ~IBaslerPaths() = default;
    virtual std::string GetParamPath() const = 0;
    virtual std::string GetStreamPath(std::string_view codec) const = 0; // empty for a codec it does not stream
};

class CQVPeriphBasler : public CQVPeriphVendorModel, public IBaslerPaths
{
public:
    explicit CQVPeriphBasler(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphBasler"; }

    std::string GetParamPath() const override { return "/cgi-bin/param_if.cgi?"; }
    std::string GetStreamPath(std::string_view codec) const override;

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
