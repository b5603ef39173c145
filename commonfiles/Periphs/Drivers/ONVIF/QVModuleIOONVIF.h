// The relays of an ONVIF device: each follows the raw side of the output point of the same rank. Inputs are not read.
// Every request has a connection of its own, so nothing would tell that the device restarted and lost its relays' states: the
// module asks the device for its relays every few seconds, and one that does not answer ends the connection. The next one lists
// the relays again and drives each of them anew. A point whose state the device has not taken (refused, or the device is away)
// carries the device fault.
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
    static constexpr uint32_t kCheckPeriodMs = 2000;

    struct TRelay
    {
        std::string token;
        CQVOutputLogic* point;
        std::optional<bool> state = {}; // as the device has confirmed it
        CQVTimeout retryPause = {};
        bool refusalLogged = false; // once until the device takes a change again
    };

    bool ListRelays();
    bool IsStillThere(); // asks for the relays again
    bool Follow(TRelay& relay);
    void Lose(std::string_view why); // ends the connection; the points that the device may not have taken carry the fault

    const CQVPeriphONVIF& m_device;
    CQVOnvifClient m_client;
    std::optional<std::vector<TRelay>> m_relays; // nothing until the device has listed them
    CQVTimeout m_check;                          // until the next question whether the device is still there
};
