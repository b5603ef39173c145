#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/HIKVision/QVPeriphHIKVision.h"

namespace
{

constexpr PeriphType kARGMDSM2MP = 0x01160001;
constexpr PeriphType kDS2CD2012 = 0x01160002;
constexpr PeriphType kDS2CD2632F = 0x01160003;
constexpr PeriphType kDS2CD2112 = 0x01160004; // a template of the universal driver
constexpr PeriphType kDS2CD2732F = 0x01160005;
constexpr PeriphType kDS2CD2612F = 0x01160006;
constexpr PeriphType kUniversal = 0x01160007;

// The streaming-channel document names these three codecs, and sets the key-frame interval of the two that have one.
std::vector<TVideoCodecModel> StreamCodecs()
{
    const TVideoCodecCaps caps{
        .resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    TVideoCodecCaps withGov = caps;
    withGov.gov = true;
    return {{kCodecH264, withGov}, {kCodecMPEG4, withGov}, {kCodecMJPEG, caps}};
}

// A camera whose image the flip document turns upside down.
TDeviceModel DescribeCamera()
{
    return {.type = kUniversal,
            .name = "HIKVision",
            .streamCounts = {2, 2},
            .rotations = {0, 180},
            .firstStream = StreamCodecs(),
            .secondStream = StreamCodecs(),
            .audioIn = {kCodecG711Mu},
            .audioOut = {kCodecG711Mu}};
}

DeviceMaker Camera(PeriphType type, std::string name)
{
    return [type, name] {
        return std::make_unique<CQVPeriphHIKVision>(DeriveModel(DescribeCamera(), {.type = type, .name = name}));
    };
}

} // namespace

// The lens is mounted on a desk, a wall or a ceiling, and the views are cut out of the fisheye picture in one of three ways.
TDeviceModel DescribeHIKVisionMultiView(PeriphType type)
{
    const bool server = type == CQVPeriphHIKVisionDS2CD6332FWD::kType;
    return DeriveModel(DescribeCamera(), {.type = type,
                                          .name = server ? "HIKVision DS-2CD6332FWD" : "HIKVision DS-2CD6332FWD view",
                                          .channelCount = server ? CQVPeriphHIKVisionDS2CD6332FWD::kViewCount : 1,
                                          .displayModes = TCapabilityList{53, 54, 55},
                                          .rotations = TCapabilityList{0, 90, 180}});
}

TDriverRows ListHIKVisionRows()
{
    return {
        .types =
            {
                {kARGMDSM2MP, Camera(kARGMDSM2MP, "HIKVision ARGMDSM2MP")},
                {kDS2CD2012, Camera(kDS2CD2012, "HIKVision DS-2CD2012")},
                {kDS2CD2632F, Camera(kDS2CD2632F, "HIKVision DS-2CD2632F")},
                {kDS2CD2112, Camera(kUniversal, "HIKVision"), Camera(kDS2CD2112, "HIKVision DS-2CD2112"), CatalogueEntry::Hidden},
                {kDS2CD2732F, Camera(kDS2CD2732F, "HIKVision DS-2CD2732F")},
                {kDS2CD2612F, Camera(kDS2CD2612F, "HIKVision DS-2CD2612F")},
                {kUniversal, Camera(kUniversal, "HIKVision")},
                {CQVPeriphHIKVisionDS2CD6332FWD::kType, MakeDevice<CQVPeriphHIKVisionDS2CD6332FWD>},
                {CQVPeriphHIKVisionDS2CD6332FWDSub::kType,
                 MakeDevice<CQVPeriphHIKVisionDS2CD6332FWDSub>,
                 {},
                 CatalogueEntry::Hidden},
            },
        .rules =
            {
                {BrandIndex::HIKVision, ModelEquals({"ARGMDSM2MP"}), Camera(kARGMDSM2MP, "HIKVision ARGMDSM2MP")},
                {BrandIndex::HIKVision, ModelContains({"DS-2CD2012"}), Camera(kDS2CD2012, "HIKVision DS-2CD2012")},
                {BrandIndex::HIKVision, ModelContains({"DS-2CD2612"}), Camera(kDS2CD2612F, "HIKVision DS-2CD2612F")},
                {BrandIndex::HIKVision, ModelContains({"DS-2CD2632"}), Camera(kDS2CD2632F, "HIKVision DS-2CD2632F")},
                {BrandIndex::HIKVision, ModelContains({"DS-2CD2732"}), Camera(kDS2CD2732F, "HIKVision DS-2CD2732F")},
                {BrandIndex::HIKVision, ModelContains({"DS-2CD6332"}), MakeDevice<CQVPeriphHIKVisionDS2CD6332FWD>},
                {BrandIndex::HIKVision, AnyModel(), Camera(kUniversal, "HIKVision"), "HIKVision "},
            },
    };
}
