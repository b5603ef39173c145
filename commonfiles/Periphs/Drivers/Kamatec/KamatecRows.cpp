#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Kamatec/QVPeriphKamatec.h"

// Nothing configures these cameras: they offer the codecs that their RTSP may bring, and the SDP tells which it is.
TDriverRows ListKamatecRows()
{
    TDriverRows rows;
    const std::tuple<PeriphType, std::string_view, std::string_view> models[] = {
        {0x01100001, "Kamatec 2CD852MF", "DS2CD852MF"},
        {0x01100002, "Kamatec 2CD752MF", "DS2CD752MF"},
    };
    for (const auto& [type, name, announced] : models)
    {
        const DeviceMaker make = [type, name] {
            const TVideoCodecCaps caps{
                .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
            const std::vector<TVideoCodecModel> codecs = SameCaps({kCodecH264, kCodecMJPEG}, caps);
            return std::make_unique<CQVPeriphKamatec>(
                TDeviceModel{.type = type, .name = std::string(name), .firstStream = codecs, .secondStream = codecs});
        };
        rows.types.push_back({type, make});
        rows.rules.push_back({BrandIndex::Kamatec, ModelEquals({announced}), make});
    }
    return rows;
}
