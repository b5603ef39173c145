// The eneo cameras, and their stream: one JPEG a request at the wanted rate, after one form post of the size and quality that
// is sent blind. The camera is polled even at ordinary rates. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class CQVVideoEneo : public CQVVideoHTTP
{
public:
    CQVVideoEneo() : CQVVideoHTTP(false) {}

    std::string_view GetClassName() const override { return "CQVVideoEneo"; }
    TPollingMode GetPollingMode() const override;

protected:
    TStreamRequest GetStreamRequest() override { return {"/dms.jpg"}; }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
};

class CQVPeriphEneo : public CQVPeriphVendorModel
{
public:
    explicit CQVPeriphEneo(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphEneo"; }

    CQVVideoBasic* CreateVideo(std::string_view /*codec*/, int listIndex) override
    {
        return Attach(std::make_unique<CQVVideoEneo>(), listIndex);
    }
};
