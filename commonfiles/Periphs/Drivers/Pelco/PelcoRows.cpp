#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Pelco/QVPeriphPelco.h"

TDriverRows ListPelcoRows()
{
    TDriverRows rows{.types = {}};
    const std::pair<PeriphType, std::string_view> models[] = {
        {0x011f0001, "IMS0C10"}, {0x011f0002, "D5118"}, {0x011f0003, "IL10"}};
    for (const auto& [type, model] : models)
    {
        const DeviceMaker make = [type, model] {
            const TVideoCodecCaps caps{
                .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
            const std::vector<TVideoCodecModel> codecs{{kCodecH264, caps}, {kCodecMJPEG, caps}};
            return std::make_unique<CQVPeriphPelco>(TDeviceModel{.type = type,
                                                                 .name = "Pelco " + std::string(model),
                                                                 .streamCounts = {2, 2},
                                                                 .firstStream = codecs,
                                                                 .secondStream = codecs});
        };
        rows.types.push_back({type, make});
        rows.rules.push_back({BrandIndex::Pelco, ModelEquals({model}), make});
    }
    return rows;
}
