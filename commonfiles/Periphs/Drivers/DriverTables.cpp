// Every driver of the server is listed here, and nowhere else: by the type codes under which it is stored, and by the model
// texts under which the network search finds it.
#include "Periphs/Drivers/DriverTables.h"

#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/Generic/QVPeriphTovuScreenRecorder.h"

namespace
{

std::vector<TTypeRow> ListTypes()
{
    return {
        {CQVPeriphFTPCamera::kType, MakeDevice<CQVPeriphFTPCamera>},
        {CQVPeriphHTTPRTSP::kType, MakeDevice<CQVPeriphHTTPRTSP>},
        {CQVPeriphTovuScreenRecorder::kType, MakeDevice<CQVPeriphTovuScreenRecorder>},
    };
}

// Within a brand, the order matters.
std::vector<TModelRule> ListModelRules()
{
    return {
        {BrandIndex::Tovu, ModelContains({"tovuscreenrecorder"}), MakeDevice<CQVPeriphTovuScreenRecorder>},
    };
}

} // namespace

const DeviceFactory& GetDeviceFactory()
{
    static const DeviceFactory factory(ListTypes(), ListModelRules());
    return factory;
}
