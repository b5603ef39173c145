#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/Generic/QVPeriphTovuScreenRecorder.h"

TDriverRows ListGenericRows()
{
    return {
        .types =
            {
                {CQVPeriphFTPCamera::kType, MakeDevice<CQVPeriphFTPCamera>},
                {CQVPeriphHTTPRTSP::kType, MakeDevice<CQVPeriphHTTPRTSP>},
                {CQVPeriphTovuScreenRecorder::kType, MakeDevice<CQVPeriphTovuScreenRecorder>},
            },
        .rules =
            {
                {BrandIndex::Tovu, ModelContains({"tovuscreenrecorder"}), MakeDevice<CQVPeriphTovuScreenRecorder>},
            },
    };
}
