#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Hunt/QVPeriphHunt.h"

namespace
{

TDeviceModel Describe(PeriphType type, std::string name)
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    const std::vector<TVideoCodecModel> codecs{{kCodecH264, caps}, {kCodecMJPEG, caps}};
    return {.type = type,
            .name = std::move(name),
            .streamCounts = {2, 2},
            .firstStream = codecs,
            .secondStream = codecs,
            .audioIn = {kCodecG711Mu},
            .audioOut = {kCodecG711Mu}};
}

} // namespace

// No search starts for these cameras, so they have no model rules.
TDriverRows ListHuntRows()
{
    TDriverRows rows{.types = {}};
    const std::pair<PeriphType, std::string_view> models[] = {{0x011b0002, "Hunt HLC-79CD"},
                                                              {0x011b0003, "Hunt HLV-1WCD"},
                                                              {0x01210001, "Aliansis SNH-79BD serie B"},
                                                              {0x01210002, "Aliansis SNH-822CD"}};
    for (const auto& [type, name] : models)
        rows.types.push_back({type, [type, name] { return std::make_unique<CQVPeriphHunt>(Describe(type, std::string(name))); }});
    return rows;
}
