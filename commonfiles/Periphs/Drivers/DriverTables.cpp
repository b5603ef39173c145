// Every driver of the server is listed here, and nowhere else: by the type codes under which it is stored, and by the model
// texts under which the network search finds it.
#include "Periphs/Drivers/DriverTables.h"

#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/Generic/QVPeriphTovuScreenRecorder.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"

namespace
{

std::vector<TTypeRow> ListTypes()
{
    return {
        {CQVPeriphFTPCamera::kType, MakeDevice<CQVPeriphFTPCamera>},
        {CQVPeriphHTTPRTSP::kType, MakeDevice<CQVPeriphHTTPRTSP>},
        {CQVPeriphONVIF::kCameraType, MakeDevice<CQVPeriphONVIF>},
        {CQVPeriphONVIF::kServerType, MakeDevice<CQVPeriphONVIF>},
        {CQVPeriphTovuScreenRecorder::kType, MakeDevice<CQVPeriphTovuScreenRecorder>},
    };
}

// Within a brand, the order matters.
std::vector<TModelRule> ListModelRules()
{
    return {
        {BrandIndex::DLink, ModelBeginsWith({"DCS-4701E"}), MakeDevice<CQVPeriphONVIF>, "D-Link "},
        {BrandIndex::ONVIF, AnyModel(), MakeDevice<CQVPeriphONVIF>, "ONVIF - "},
        {BrandIndex::Tovu, ModelContains({"tovuscreenrecorder"}), MakeDevice<CQVPeriphTovuScreenRecorder>},
    };
}

} // namespace

const DeviceFactory& GetDeviceFactory()
{
    static const DeviceFactory factory(ListTypes(), ListModelRules());
    return factory;
}
