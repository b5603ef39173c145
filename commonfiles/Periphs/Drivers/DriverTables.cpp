// Every driver of the server is listed here, and nowhere else: by the type codes under which it is stored, and by the model
// texts under which the network search finds it.
#include "Periphs/Drivers/DriverTables.h"

#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/Canon/QVPeriphCanon.h"

#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/Generic/QVPeriphTovuScreenRecorder.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"

namespace
{

template <class Row>
void Append(std::vector<Row>& rows, std::vector<Row> more)
{
    std::ranges::move(more, std::back_inserter(rows));
}

std::vector<TTypeRow> ListTypes()
{
    std::vector<TTypeRow> types{
        {CQVPeriphFTPCamera::kType, MakeDevice<CQVPeriphFTPCamera>},
        {CQVPeriphHTTPRTSP::kType, MakeDevice<CQVPeriphHTTPRTSP>},
        {CQVPeriphONVIF::kCameraType, MakeDevice<CQVPeriphONVIF>},
        {CQVPeriphONVIF::kServerType, MakeDevice<CQVPeriphONVIF>},
        {CQVPeriphTovuScreenRecorder::kType, MakeDevice<CQVPeriphTovuScreenRecorder>},
    };
    Append(types, ListAxisTypes());
    Append(types, ListCanonTypes());
    return types;
}

// Within a brand, the order matters.
std::vector<TModelRule> ListModelRules()
{
    std::vector<TModelRule> rules{
        {BrandIndex::DLink, ModelBeginsWith({"DCS-4701E"}), MakeDevice<CQVPeriphONVIF>, "D-Link "},
        {BrandIndex::ONVIF, AnyModel(), MakeDevice<CQVPeriphONVIF>, "ONVIF - "},
        {BrandIndex::Tovu, ModelContains({"tovuscreenrecorder"}), MakeDevice<CQVPeriphTovuScreenRecorder>},
    };
    Append(rules, ListAxisModelRules());
    Append(rules, ListCanonModelRules());
    return rules;
}

} // namespace

const DeviceFactory& GetDeviceFactory()
{
    static const DeviceFactory factory(ListTypes(), ListModelRules());
    return factory;
}
