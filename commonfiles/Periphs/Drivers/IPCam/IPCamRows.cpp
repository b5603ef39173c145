#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/IPCam/QVPeriphIPCam.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kHS1Channel = 0x01020003, kCA0515Channel = 0x01020004;
constexpr int kServerChannels = 4; // the text gives no count: the four inputs of the models' data sheets

struct TIPCamModel
{
    PeriphType type;
    std::string_view name;
    TIPCamRow row;
    PeriphType channel = 0; // of a server
};

constexpr TIPCamRow kHtmp{IPCamGeneration::HTMP, IPCamSizeNames::Codes, true};

const TIPCamModel kModels[] = {
    {0x01020000, "Agix IPCam", {IPCamGeneration::Plain, IPCamSizeNames::None}},
    {0x01020001, "Agix IPCAM HAI", {IPCamGeneration::HAI, IPCamSizeNames::LowerLabel}},
    {0x01020002, "Agix IPCAM HDRV", {IPCamGeneration::HAI, IPCamSizeNames::LowerLabel}},
    {kHS1Channel, "Agix IPCAM HS1 channel", {IPCamGeneration::Plain, IPCamSizeNames::Label, false, true}},
    {kCA0515Channel, "Agix CA0515 channel", {IPCamGeneration::HOEM, IPCamSizeNames::None, false, true}},
    {0x01020005, "Agix CA0526", kHtmp},
    {0x01020006, "Agix CA0523", kHtmp},
    {0x011a0001, "Dynsa Dynlan 415", kHtmp},
    {0x011b0001, "Hunt HLC-1NAD", kHtmp},
    {0x02020002, "Agix IPCAM HS1", {IPCamGeneration::Server, IPCamSizeNames::None}, kHS1Channel},
    {0x02020003, "Agix CA0515", {IPCamGeneration::Server, IPCamSizeNames::None}, kCA0515Channel},
};

const TIPCamModel& Find(PeriphType type)
{
    return GetRow(kModels, type, &TIPCamModel::type, "an IPCam type code");
}

// Each generation offers what its requests set: the HTMP form its eight size codes and four rates, the HOEM request its rates
// in steps of 5. The older generations read JPEG only.
TDeviceModel Describe(const TIPCamModel& model)
{
    const TIPCamRow& row = model.channel ? Find(model.channel).row : model.row;
    TVideoCodecCaps caps{.resolutions = GenericVendorSizes(), .qualities = kVendorQualities, .frameRates = RateRange(1, 30)};
    std::vector<TVideoCodecModel> codecs;
    if (row.generation == IPCamGeneration::HTMP)
    {
        caps.resolutions =
            SortedSizeList({"1600x1200", "1280x1024", "1280x960", "1280x720", "800x592", "640x480", "320x240", "176x144"});
        caps.frameRates = {3, 5, 10, 15};
        codecs = SameCaps({kCodecMJPEG, kCodecH264}, caps);
    }
    else
    {
        if (row.generation == IPCamGeneration::HOEM)
            caps.frameRates = {5, 10, 15, 20, 25, 30};
        codecs = SameCaps({kCodecMJPEG}, caps);
    }
    TDeviceModel described{.type = model.type,
                           .name = std::string(model.name),
                           .channelCount = model.channel ? kServerChannels : 1,
                           .streamCounts = {2, 2},
                           .firstStream = codecs,
                           .secondStream = codecs};
    if (row.talkBack)
    {
        described.audioIn = {kCodecG711Mu};
        described.audioOut = {kCodecG711Mu};
    }
    return described;
}

DeviceMaker Maker(PeriphType type)
{
    const TIPCamModel& model = Find(type);
    const TIPCamModel* channelModel = model.channel ? &Find(model.channel) : nullptr;
    return [&model, channelModel] {
        CQVPeriphIPCam::ChannelMaker channel;
        if (channelModel)
            channel = [channelModel] { return std::make_unique<CQVPeriphIPCam>(Describe(*channelModel), channelModel->row); };
        return std::make_unique<CQVPeriphIPCam>(Describe(model), model.row, std::move(channel));
    };
}

} // namespace

TDriverRows ListIPCamRows()
{
    TDriverRows rows{.types = {}};
    for (const TIPCamModel& model : kModels)
    {
        rows.types.push_back(
            {model.type, Maker(model.type), {}, model.row.channel ? CatalogueEntry::Hidden : CatalogueEntry::Listed});
    }
    rows.rules = {{BrandIndex::Agix, ModelEquals({"IPCAM HAI"}), Maker(0x01020001)},
                  {BrandIndex::Agix, ModelEquals({"IPCAM HDRV"}), Maker(0x01020002)},
                  {BrandIndex::Agix, ModelEquals({"IPCAM HS1"}), Maker(0x02020002)}};
    return rows;
}
