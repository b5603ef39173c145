// The contacts of a Canon camera: its external I/O path answers "i<n>=0|1" for each input, counted from 1, and takes "o=" with
// one digit an output. Its settings request switches the contacts on once a connection.
// The device owns it; everything here belongs to the module's thread.
#pragma once

#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "Periphs/ModuleIO/QVModuleIOHTTP.h"
#include "Periphs/Videos/VendorStream.h"

class CQVModuleIOCanon : public WithDevicePaths<CQVModuleIOHTTP, CQVPeriphCanon>
{
public:
    std::string_view GetClassName() const override { return "CQVModuleIOCanon"; }

    std::optional<TDeviceRequest> GetSetupRequest() const override;
    std::vector<std::string> BuildInputPolls(const std::vector<TPort>& inputs) const override;
    std::optional<bool> FindInputState(std::string_view reply, int number) const override;
    std::vector<std::string> BuildOutputRequests(const std::vector<TPort>& outputs, const std::vector<bool>& wanted,
                                                 const std::vector<size_t>& changed) const override;
};
