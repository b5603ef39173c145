#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/IPCam/QVPeriphIPCam.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kHS1Channel = 0x01020003, kCA0515Channel = 0x01020004;
constexpr int kServerChannels = 4; // the text gives no count: the four inputs of the models' data sheets

// A video server streams nothing itself: its channels' row says what they offer.
constexpr TIPCamExtra ServerOf(PeriphType channel)
{
    return {.generation = IPCamGeneration::Server, .sizes = IPCamSizeNames::None, .channelType = channel};
}

constexpr PeriphType kIpcamHAI = 0x01020001;
constexpr PeriphType kIpcamHDRV = 0x01020002;
constexpr PeriphType kIpcamHS1 = 0x02020002;

using TIPCamRow = TModelRow<TIPCamExtra>;

constexpr TIPCamExtra kHtmp{IPCamGeneration::HTMP, IPCamSizeNames::Codes, true};

const TIPCamRow kModels[] = {
    {{.type = 0x01020000, .name = "Agix IPCam"}, {IPCamGeneration::Plain, IPCamSizeNames::None}},
    {{.type = kIpcamHAI, .name = "Agix IPCAM HAI"}, {IPCamGeneration::HAI, IPCamSizeNames::LowerLabel}},
    {{.type = kIpcamHDRV, .name = "Agix IPCAM HDRV"}, {IPCamGeneration::HAI, IPCamSizeNames::LowerLabel}},
    {{.type = kHS1Channel, .name = "Agix IPCAM HS1 channel"}, {IPCamGeneration::Plain, IPCamSizeNames::Label, false, true}},
    {{.type = kCA0515Channel, .name = "Agix CA0515 channel"}, {IPCamGeneration::HOEM, IPCamSizeNames::None, false, true}},
    {{.type = 0x01020005, .name = "Agix CA0526"}, kHtmp},
    {{.type = 0x01020006, .name = "Agix CA0523"}, kHtmp},
    {{.type = 0x011a0001, .name = "Dynsa Dynlan 415"}, kHtmp},
    {{.type = 0x011b0001, .name = "Hunt HLC-1NAD"}, kHtmp},
    {{.type = kIpcamHS1, .name = "Agix IPCAM HS1", .channelCount = kServerChannels}, ServerOf(kHS1Channel)},
    {{.type = 0x02020003, .name = "Agix CA0515", .channelCount = kServerChannels}, ServerOf(kCA0515Channel)},
};

DeviceMaker MakeRow(const TIPCamRow& model);

// A server's channel is made by its server, or from its stored code; an operator picks the server.
TRowEntry EntryOf(const TIPCamRow& row)
{
    return {.catalogue = row.extra.channel ? CatalogueEntry::Hidden : CatalogueEntry::Listed};
}

const TRowsByType kRows{kModels, MakeRow, "an IPCam type code", EntryOf};

// Each generation offers what its requests set: the HTMP form its eight size codes and four rates, the HOEM request its rates
// in steps of 5. The older generations read JPEG only.
TDeviceModel Describe(const TIPCamRow& row)
{
    const TIPCamExtra& offer = row.extra.channelType ? kRows.Get(row.extra.channelType).extra : row.extra;
    TVideoCodecCaps caps = GenericVendorCaps();
    std::vector<TVideoCodecModel> codecs;
    if (offer.generation == IPCamGeneration::HTMP)
    {
        caps.resolutions =
            SizeList({"1600x1200", "1280x1024", "1280x960", "1280x720", "800x592", "640x480", "320x240", "176x144"});
        caps.frameRates = {3, 5, 10, 15};
        codecs = SameCaps({kCodecMJPEG, kCodecH264}, caps);
    }
    else
    {
        if (offer.generation == IPCamGeneration::HOEM)
            caps.frameRates = {5, 10, 15, 20, 25, 30};
        codecs = SameCaps({kCodecMJPEG}, caps);
    }
    TDeviceModel described = row.model;
    described.streamCounts = {2, 2};
    described.firstStream = described.secondStream = codecs;
    if (offer.talkBack)
    {
        described.audioIn = {kCodecG711Mu};
        described.audioOut = {kCodecG711Mu};
    }
    return described;
}

DeviceMaker MakeRow(const TIPCamRow& model)
{
    const TIPCamRow* channelModel = model.extra.channelType ? &kRows.Get(model.extra.channelType) : nullptr;
    return [&model, channelModel] {
        CQVPeriphIPCam::ChannelMaker channel;
        if (channelModel)
            channel = [channelModel] { return std::make_unique<CQVPeriphIPCam>(Describe(*channelModel), channelModel->extra); };
        return std::make_unique<CQVPeriphIPCam>(Describe(model), model.extra, std::move(channel));
    };
}

} // namespace

TDriverRows ListIPCamRows()
{
    return kRows.List({
        {BrandIndex::Agix, ModelEquals({"IPCAM HAI"}), kRows.Maker(kIpcamHAI)},
        {BrandIndex::Agix, ModelEquals({"IPCAM HDRV"}), kRows.Maker(kIpcamHDRV)},
        {BrandIndex::Agix, ModelEquals({"IPCAM HS1"}), kRows.Maker(kIpcamHS1)},
    });
}
