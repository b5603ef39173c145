#include "Periphs/Drivers/VendorModelLists.h"

#include "Periphs/Audio/QVAudioBasic.h"

#include <charconv>
#include <utility>

TCapabilityList RateRange(int32_t first, int32_t last)
{
    TCapabilityList list;
    for (int32_t rate = first; rate <= last; ++rate)
        list.Add(rate);
    return list;
}

TCapabilityList GenericVendorSizes()
{
    return SizeList({"1920x1080", "1280x1024", "1280x960", "1280x720", "800x600", "704x576", "640x480", "352x288", "320x240"});
}

TVideoCodecCaps VendorCaps(TCapabilityList sizes, int32_t lastRate)
{
    return {.resolutions = std::move(sizes), .qualities = kVendorQualities, .frameRates = RateRange(1, lastRate)};
}

TVideoCodecCaps GenericVendorCaps(int32_t lastRate)
{
    return VendorCaps(GenericVendorSizes(), lastRate);
}

TDeviceModel DescribeGenericH264AndMjpeg(const TDeviceModel& row)
{
    TDeviceModel model = WithSameStreams(row, {kCodecH264, kCodecMJPEG});
    model.streamCounts = {2, 2};
    return model;
}

std::vector<TVideoCodecModel> SameCaps(std::initializer_list<std::string_view> codecs, const TVideoCodecCaps& caps)
{
    std::vector<TVideoCodecModel> models;
    for (const std::string_view codec : codecs)
        models.push_back({codec, caps});
    return models;
}

TDeviceModel WithSameStreams(TDeviceModel row, std::initializer_list<std::string_view> codecs, const TVideoCodecCaps& caps)
{
    row.firstStream = row.secondStream = SameCaps(codecs, caps);
    return row;
}

std::vector<TVideoCodecModel> MjpegAndEncoded(const TVideoCodecCaps& mjpeg, const TVideoCodecCaps& encoded)
{
    return {{kCodecMJPEG, mjpeg}, {kCodecMPEG4, encoded}, {kCodecH264, encoded}};
}

TVideoCodecCaps EncoderCaps(TVideoCodecCaps mjpeg, TEncoderOptions options)
{
    mjpeg.gov = options.gov;
    mjpeg.vbrCbr = BitRateControl::Switchable;
    mjpeg.vbrQualities = kVendorQualities;
    mjpeg.cbrBitRates = std::move(options.cbrBitRates);
    mjpeg.cbrPriority = options.cbrPriority;
    return mjpeg;
}

std::string FormatOneDecimal(float value)
{
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed, 1);
    return {text, result.ptr};
}

CQVPeriphVendorModel::CQVPeriphVendorModel(TDeviceModel model) : CQVPeriphModel(std::move(model))
{
    SetOffersDefaultParameters(true);
    SetDefaultParameters(true);
}

void CQVPeriphVendorModel::ChooseDefaultSettings()
{
    CQVPeriphModel::ChooseDefaultSettings();
    SetUseSecondStream(false);
    SetRebuildSecondStream(true);
}

CQVAudioBasic* CQVPeriphVendorModel::CreateAudio()
{
    return HasAudioIn() ? Attach(std::make_unique<CQVAudioGeneric>()) : nullptr;
}
