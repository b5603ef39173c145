#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Samsung/QVPeriphSamsung.h"

namespace
{

constexpr PeriphType kSNC550 = 0x010d0001;
constexpr PeriphType kSNO5080R = 0x010d0002; // a template of the SUNAPI driver
constexpr PeriphType kSunapi = 0x010d0003;

// The SUNAPI profile request asks for at most 20 frames a second.
TDeviceModel DescribeSunapi(PeriphType type, std::string name)
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 20)};
    TVideoCodecCaps h264 = caps;
    h264.gov = true;
    h264.vbrCbr = BitRateControl::Switchable;
    h264.cbrPriority = true;
    const std::vector<TVideoCodecModel> codecs{{kCodecMJPEG, caps}, {kCodecMPEG4, caps}, {kCodecH264, h264}};
    return {.type = type,
            .name = std::move(name),
            .streamCounts = {2, 2},
            .rotations = {0, 180},
            .firstStream = codecs,
            .secondStream = codecs,
            .audioIn = {kCodecG711Mu},
            .audioOut = {kCodecG711Mu}};
}

std::unique_ptr<CQVPeriphBasic> MakeSunapi()
{
    return std::make_unique<CQVPeriphSamsungSUNAPI20>(DescribeSunapi(kSunapi, "Samsung"));
}

// The older interface's class serves the template's capabilities; the factory never streams through it.
std::unique_ptr<CQVPeriphBasic> MakeSNO5080R()
{
    return std::make_unique<CQVPeriphSamsung>(DescribeSunapi(kSNO5080R, "Samsung SNO-5080R"));
}

// The SNC-550's form knows two sizes and its own rate steps; its protocol brings JPEG only.
std::unique_ptr<CQVPeriphBasic> MakeSNC550()
{
    const TVideoCodecCaps caps{
        .resolutions = SizeList({"704x288", "352x288"}), .qualities = kVendorQualities, .frameRates = {1, 5, 10, 15, 20, 30}};
    return std::make_unique<CQVPeriphSamsungSNC550>(TDeviceModel{
        .type = kSNC550, .name = "Samsung SNC-550", .firstStream = {{kCodecMJPEG, caps}}, .secondStream = {{kCodecMJPEG, caps}}});
}

} // namespace

std::unique_ptr<CQVPeriphBasic> MakeSamsungSNO5080R()
{
    return MakeSNO5080R();
}

TDriverRows ListSamsungRows()
{
    return {
        .types =
            {
                {kSNC550, MakeSNC550},
                {kSNO5080R, MakeSunapi, MakeSNO5080R, CatalogueEntry::Hidden},
                {kSunapi, MakeSunapi},
            },
        .rules =
            {
                {BrandIndex::Samsung, ModelEquals({"SNC550"}), MakeSNC550},
                {BrandIndex::Samsung, AnyModel(), MakeSunapi},
            },
    };
}
