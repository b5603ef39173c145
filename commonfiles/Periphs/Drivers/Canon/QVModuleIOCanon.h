// The contacts of a Canon camera: its external I/O path answers "i<n>=0|1" for each input, counted from 1, and takes "o=" with
// one digit an output. Its settings request switches the contacts on once a connection.
#pragma once

#include "Periphs/ModuleIO/QVModuleIOHTTP.h"

class CQVPeriphCanon;

class CQVModuleIOCanon : public CQVModuleIOHTTP
{
public:
    ~CQVModuleIOCanon() override;

    std::string_view GetClassName() const override { return "CQVModuleIOCanon"; }
    void SetDevice(CQVPeriphBasic* device) override;

    std::optional<TDeviceRequest> GetSetupRequest() const override;
    std::vector<std::string> BuildInputPolls(const std::vector<TPort>& inputs) const override;
    std::optional<bool> FindInputState(std::string_view reply, int number) const override;
    std::vector<std::string> BuildOutputRequests(const std::vector<TPort>& outputs, const std::vector<bool>& wanted,
                                                 const std::vector<size_t>& changed) const override;

protected:
    bool Connect() override;

private:
    const CQVPeriphCanon* m_canon = nullptr;
};
