#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Flir/QVPeriphFlir.h"

namespace
{

// Nothing sets the camera's encoder: the SDP tells which of the two the frames are.
TDeviceModel Describe(PeriphType type, std::string name)
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const std::vector<TVideoCodecModel> codecs{{kCodecH264, caps}, {kCodecMJPEG, caps}};
    return {.type = type, .name = std::move(name), .streamCounts = {2, 2}, .firstStream = codecs, .secondStream = codecs};
}

} // namespace

TDriverRows ListFlirRows()
{
    const auto make = [](PeriphType type, std::string name) -> DeviceMaker {
        return [=] { return std::make_unique<CQVPeriphFlir>(Describe(type, name)); };
    };
    const DeviceMaker f612 = make(0x011e0001, "FLIR F-612");
    return {.types = {{0x011e0001, f612}, {0x01110009, make(0x01110009, "NG 1500TH")}},
            .rules = {{BrandIndex::FLIR, ModelContains({"flir612"}), f612},
                      {BrandIndex::NG, ModelEquals({"NG-1500TH"}), make(0x01110009, "NG 1500TH")}}};
}
