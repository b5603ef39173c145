// The relays of an ONVIF device: each follows the raw side of the output point of the same rank. Inputs are not read.
// The device owns it; everything here belongs to the module's thread.
#pragma once

#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"

class CQVPeriphONVIF;

class CQVModuleIOONVIF : public CQVModuleIOBasic
{
public:
    explicit CQVModuleIOONVIF(const CQVPeriphONVIF& device) : m_device(device) {}

    std::string_view GetClassName() const override { return "CQVModuleIOONVIF"; }

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    struct TRelay
    {
        std::string token;
        const CQVOutputLogic* point;
        std::optional<bool> state = {}; // as the device has confirmed it
        CQVTimeout retryPause = {};
        bool refusalLogged = false; // once until the device takes a change again
    };

    bool ListRelays();
    bool Follow(TRelay& relay);

    const CQVPeriphONVIF& m_device;
    CQVOnvifClient m_client;
    std::optional<std::vector<TRelay>> m_relays; // nothing until the device has listed them
};
