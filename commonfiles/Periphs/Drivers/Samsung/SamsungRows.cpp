#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/Drivers/Samsung/QVPeriphSamsung.h"

namespace
{

constexpr PeriphType kSNC550 = 0x010d0001;
constexpr PeriphType kSNO5080R = 0x010d0002; // a template of the SUNAPI driver
constexpr PeriphType kSunapi = 0x010d0003;

// Which interface the model speaks. The older interface's class serves the template's capabilities; the factory never streams
// through it.
enum class SamsungDriver
{
    SNC550,
    Sunapi,
    SunapiTemplate
};

struct TSamsungExtra
{
    SamsungDriver driver = SamsungDriver::Sunapi;
};

using TSamsungRow = TModelRow<TSamsungExtra>;

const TSamsungRow kModels[] = {
    {{.type = kSNC550, .name = "Samsung SNC-550"}, {SamsungDriver::SNC550}},
    {{.type = kSNO5080R, .name = "Samsung SNO-5080R"}, {SamsungDriver::SunapiTemplate}},
    {{.type = kSunapi, .name = "Samsung"}},
};

// The SUNAPI profile request asks for at most 20 frames a second. The SNC-550's form knows two sizes and its own rate steps;
// its protocol brings JPEG only.
TDeviceModel Describe(const TSamsungRow& row)
{
    TDeviceModel model = row.model;
    if (row.extra.driver == SamsungDriver::SNC550)
    {
        const TVideoCodecCaps caps{
            .resolutions = SizeList({"704x288", "352x288"}), .qualities = kVendorQualities, .frameRates = {1, 5, 10, 15, 20, 30}};
        model.firstStream = model.secondStream = {{kCodecMJPEG, caps}};
        return model;
    }
    const TVideoCodecCaps caps = GenericVendorCaps(20);
    TVideoCodecCaps h264 = caps;
    h264.gov = true;
    h264.vbrCbr = BitRateControl::Switchable;
    h264.cbrPriority = true;
    model.streamCounts = {2, 2};
    model.rotations = {0, 180};
    model.firstStream = model.secondStream = {{kCodecMJPEG, caps}, {kCodecMPEG4, caps}, {kCodecH264, h264}};
    model.audioIn = model.audioOut = {kCodecG711Mu};
    return model;
}

DeviceMaker MakeRow(const TSamsungRow& row)
{
    switch (row.extra.driver)
    {
    case SamsungDriver::SNC550: return MakerOf<CQVPeriphSamsungSNC550>(row, Describe);
    case SamsungDriver::SunapiTemplate: return MakerOf<CQVPeriphSamsung>(row, Describe);
    case SamsungDriver::Sunapi: break;
    }
    return MakerOf<CQVPeriphSamsungSUNAPI20>(row, Describe);
}

TRowEntry EntryOf(const TSamsungRow& row)
{
    if (row.extra.driver == SamsungDriver::SunapiTemplate)
        return {.catalogue = CatalogueEntry::Hidden, .lendsTo = kSunapi};
    return {};
}

const TRowsByType kRows{kModels, MakeRow, "a Samsung type code", EntryOf};

} // namespace

std::unique_ptr<CQVPeriphBasic> MakeSamsungSNO5080R()
{
    return kRows.Maker(kSNO5080R)();
}

TDriverRows ListSamsungRows()
{
    return kRows.List({
        {BrandIndex::Samsung, ModelEquals({"SNC550"}), kRows.Maker(kSNC550)},
        {BrandIndex::Samsung, AnyModel(), kRows.Maker(kSunapi)},
    });
}
