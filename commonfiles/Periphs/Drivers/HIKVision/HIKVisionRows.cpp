#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/HIKVision/QVPeriphHIKVision.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kARGMDSM2MP = 0x01160001;
constexpr PeriphType kDS2CD2012 = 0x01160002;
constexpr PeriphType kDS2CD2632F = 0x01160003;
constexpr PeriphType kDS2CD2112 = 0x01160004; // a template of the universal driver
constexpr PeriphType kDS2CD2732F = 0x01160005;
constexpr PeriphType kDS2CD2612F = 0x01160006;
constexpr PeriphType kUniversal = 0x01160007;
constexpr PeriphType kDS2CD6332FWD = CQVPeriphHIKVisionDS2CD6332FWD::kType;
constexpr PeriphType kDS2CD6332FWDView = CQVPeriphHIKVisionDS2CD6332FWDSub::kType;

// The driver class of a model. A template is made as the universal camera, which takes its capabilities; the multi-view camera
// is a fisheye whose lens is mounted on a desk, a wall or a ceiling, and its views are cut out of the picture in one of three
// ways.
enum class HIKVisionDriver
{
    Camera,
    Template,
    MultiView,
    View // made by the multi-view camera, or from its stored code
};

struct THIKVisionExtra
{
    HIKVisionDriver driver = HIKVisionDriver::Camera;
};

using THIKVisionRow = TModelRow<THIKVisionExtra>;

const THIKVisionRow kModels[] = {
    {{.type = kARGMDSM2MP, .name = "HIKVision ARGMDSM2MP"}},
    {{.type = kDS2CD2012, .name = "HIKVision DS-2CD2012"}},
    {{.type = kDS2CD2632F, .name = "HIKVision DS-2CD2632F"}},
    {{.type = kDS2CD2112, .name = "HIKVision DS-2CD2112"}, {HIKVisionDriver::Template}},
    {{.type = kDS2CD2732F, .name = "HIKVision DS-2CD2732F"}},
    {{.type = kDS2CD2612F, .name = "HIKVision DS-2CD2612F"}},
    {{.type = kUniversal, .name = "HIKVision"}},
    {{.type = kDS2CD6332FWD, .name = "HIKVision DS-2CD6332FWD", .channelCount = CQVPeriphHIKVisionDS2CD6332FWD::kViewCount},
     {HIKVisionDriver::MultiView}},
    {{.type = kDS2CD6332FWDView, .name = "HIKVision DS-2CD6332FWD view"}, {HIKVisionDriver::View}},
};

// The streaming-channel document names these three codecs, and sets the key-frame interval of the two that have one.
std::vector<TVideoCodecModel> StreamCodecs()
{
    const TVideoCodecCaps caps = GenericVendorCaps();
    TVideoCodecCaps withGov = caps;
    withGov.gov = true;
    return {{kCodecH264, withGov}, {kCodecMPEG4, withGov}, {kCodecMJPEG, caps}};
}

// A camera whose image the flip document turns upside down; the fisheye turns it a quarter too.
TDeviceModel Describe(const THIKVisionRow& row)
{
    const bool fisheye = row.extra.driver == HIKVisionDriver::MultiView || row.extra.driver == HIKVisionDriver::View;
    TDeviceModel model = row.model;
    model.streamCounts = {2, 2};
    model.rotations = fisheye ? TCapabilityList{0, 90, 180} : TCapabilityList{0, 180};
    if (fisheye)
        model.displayModes = {53, 54, 55};
    model.firstStream = model.secondStream = StreamCodecs();
    model.audioIn = model.audioOut = {kCodecG711Mu};
    return model;
}

DeviceMaker MakeRow(const THIKVisionRow& row)
{
    switch (row.extra.driver)
    {
    case HIKVisionDriver::MultiView: return MakeDevice<CQVPeriphHIKVisionDS2CD6332FWD>;
    case HIKVisionDriver::View: return MakeDevice<CQVPeriphHIKVisionDS2CD6332FWDSub>;
    case HIKVisionDriver::Camera:
    case HIKVisionDriver::Template: break;
    }
    return [&row] { return std::make_unique<CQVPeriphHIKVision>(Describe(row)); };
}

TRowEntry EntryOf(const THIKVisionRow& row)
{
    switch (row.extra.driver)
    {
    case HIKVisionDriver::Template: return {.catalogue = CatalogueEntry::Hidden, .lendsTo = kUniversal};
    case HIKVisionDriver::View: return {.catalogue = CatalogueEntry::Hidden};
    case HIKVisionDriver::Camera:
    case HIKVisionDriver::MultiView: break;
    }
    return {};
}

const TRowsByType kRows{kModels, MakeRow, "a HIKVision type code", EntryOf};

} // namespace

TDeviceModel DescribeHIKVisionMultiView(PeriphType type)
{
    return Describe(kRows.Get(type));
}

TDriverRows ListHIKVisionRows()
{
    constexpr auto hikvision = BrandIndex::HIKVision;
    return kRows.List({
        {hikvision, ModelEquals({"ARGMDSM2MP"}), kRows.Maker(kARGMDSM2MP)},
        {hikvision, ModelContains({"DS-2CD2012"}), kRows.Maker(kDS2CD2012)},
        {hikvision, ModelContains({"DS-2CD2612"}), kRows.Maker(kDS2CD2612F)},
        {hikvision, ModelContains({"DS-2CD2632"}), kRows.Maker(kDS2CD2632F)},
        {hikvision, ModelContains({"DS-2CD2732"}), kRows.Maker(kDS2CD2732F)},
        {hikvision, ModelContains({"DS-2CD6332"}), kRows.Maker(kDS2CD6332FWD)},
        {hikvision, AnyModel(), kRows.Maker(kUniversal), "HIKVision "},
    });
}
