// The PlusTek Opticam P1, and its stream: multipart JPEG from a path that carries the camera's web account and cookie, besides
// the device's own login. The three values are device settings, stored as the password is; nobody edits them on a page, and
// their defaults are the camera's. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class IPlustekAccount
{
public:
    static constexpr std::string_view kName = "IPlustekAccount";

    virtual ~IPlustekAccount() = default;
    virtual std::string GetStreamPath() const = 0;
};

class CQVVideoPlustekP1 : public WithDevicePaths<CQVVideoHTTP, IPlustekAccount>
{
public:
    CQVVideoPlustekP1() : WithDevicePaths(false) {}

    std::string_view GetClassName() const override { return "CQVVideoPlustekP1"; }
    TPollingMode GetPollingMode() const override { return ThrottleAtSlowRates(); }

protected:
    TStreamRequest GetStreamRequest() override { return {GetPaths().GetStreamPath()}; }
};

class CQVPeriphPlustekP1 : public CQVPeriphVendorModel, public IPlustekAccount
{
public:
    static constexpr std::string_view kDefaultAccount = "admin";
    static constexpr std::string_view kDefaultPassword = "morvenax";
    static constexpr std::string_view kDefaultCookie = "LimeWafer739158";

    explicit CQVPeriphPlustekP1(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphPlustekP1"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    // Each value percent-encoded, so that none can change the path; the '?' between them are the camera's.
    std::string GetStreamPath() const override;
    void SetAccount(std::string_view name, std::string_view password, std::string_view cookie);

private:
    void ExchangeDriverKeys(SettingsArchive& archive) override;
    std::string m_account{kDefaultAccount};
    std::string m_password{kDefaultPassword};
    std::string m_cookie{kDefaultCookie};
};
