// The Arecont Vision models. They differ only in their names: the sizes are those that the streams' sensor windows know.
#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Arecont/QVPeriphArecont.h"

namespace
{

TDeviceModel ArecontModel(PeriphType type, std::string name)
{
    const TVideoCodecCaps caps{.resolutions = SizeList({"3648x2752", "2560x1600", "1920x1200", "1824x1376", "1600x1200",
                                                        "1280x800", "960x600", "800x600"}),
                               .qualities = kVendorQualities,
                               .frameRates = RateRange(1, 30)};
    const std::vector<TVideoCodecModel> codecs = SameCaps({kCodecMJPEG, kCodecH264}, caps);
    return {.type = type, .name = std::move(name), .rotations = {0, 180}, .firstStream = codecs, .secondStream = codecs};
}

} // namespace

TDriverRows ListArecontRows()
{
    const std::pair<PeriphType, std::string_view> models[] = {
        {0x010a0001, "Arecont Vision AV3100M"}, {0x010a0002, "Arecont Vision AV2105"}, {0x010a0003, "Arecont Vision AV5105DN"},
        {0x010a0004, "Arecont Vision AV8180"},  {0x010a0005, "Arecont Vision AV8185"}, {0x010a0006, "Arecont Vision AV10005DN"},
    };
    TDriverRows rows;
    for (const auto& [type, name] : models)
        rows.types.push_back(
            {type, [type, name] { return std::make_unique<CQVPeriphArecont>(ArecontModel(type, std::string(name))); }});
    return rows;
}
