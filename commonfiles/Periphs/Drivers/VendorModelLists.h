// The lists that the thin vendor drivers share when a model gives no list of its own, and the small helpers that write their
// rows. Plain values; any thread.
#pragma once

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVPeriphModel.h"
#include "Periphs/Videos/QVVideoBasic.h"

#include <initializer_list>
#include <string_view>

TCapabilityList RateRange(int32_t first, int32_t last); // every whole rate, both included

// 30, 50 and 70: the qualities that the vendors' requests map.
inline const TCapabilityList kVendorQualities{30, 50, 70};

// What a vendor's request sends for a quality of ours: `low` for 30, `high` for 70 and `middle` for 50 or any other.
constexpr std::string_view ByVendorQuality(int32_t quality, std::string_view low, std::string_view middle, std::string_view high)
{
    if (quality == 30)
        return low;
    return quality == 70 ? high : middle;
}

// The sizes offered by a model whose own sizes nobody has written down.
TCapabilityList GenericVendorSizes();

// What a codec of a thin vendor's model offers: its sizes, the vendors' qualities and every rate from 1 to `lastRate` frames/s;
// the generic sizes where the model has none of its own.
TVideoCodecCaps VendorCaps(TCapabilityList sizes, int32_t lastRate = 30);
TVideoCodecCaps GenericVendorCaps(int32_t lastRate = 30);

// A row of a camera with two streams, each in H.264 or MJPEG at the generic capabilities.
TDeviceModel DescribeGenericH264AndMjpeg(const TDeviceModel& row);

// The same capabilities for each of the codecs.
std::vector<TVideoCodecModel> SameCaps(std::initializer_list<std::string_view> codecs, const TVideoCodecCaps& caps);

// The row with both its streams offering each of the codecs, in that order, with the same capabilities.
TDeviceModel WithSameStreams(TDeviceModel row, std::initializer_list<std::string_view> codecs,
                             const TVideoCodecCaps& caps = GenericVendorCaps());

// MJPEG with the capabilities of `mjpeg`, then MPEG-4 and H.264 with those of `encoded`: the three codecs of a vendor whose
// encoders share one set of settings.
std::vector<TVideoCodecModel> MjpegAndEncoded(const TVideoCodecCaps& mjpeg, const TVideoCodecCaps& encoded);

// What a vendor's MPEG-4 or H.264 encoder offers beside the MJPEG capabilities of the same model: the same lists, a switch
// between variable bit rate at the vendor's qualities and constant bit rate at `cbrBitRates` (kbit/s), and a GOP and a priority
// where the request sends them.
struct TEncoderOptions
{
    TCapabilityList cbrBitRates;
    bool gov = true;
    bool cbrPriority = false;
};
TVideoCodecCaps EncoderCaps(TVideoCodecCaps mjpeg, TEncoderOptions options);

// The stream class of each of the three codecs, by the codec name of the settings; a plain CQVVideoBasic, which delivers
// nothing, for any other.
template <class Mjpeg, class Mpeg4, class H264>
std::unique_ptr<CQVVideoBasic> MakeStreamOfCodec(std::string_view codec)
{
    if (codec == kCodecMJPEG)
        return std::make_unique<Mjpeg>();
    if (codec == kCodecMPEG4)
        return std::make_unique<Mpeg4>();
    if (codec == kCodecH264)
        return std::make_unique<H264>();
    return std::make_unique<CQVVideoBasic>();
}

// A number with one decimal and a point, whatever the locale: 1.5 for 1536 / 1024.
std::string FormatOneDecimal(float value);

// The base of the thin vendor drivers. Such a camera streams with its own encoder settings until someone changes them
// (DEFAUT_PARAMS, offered to the operator), and one stream is enough to begin with: the second is made from the first, as for
// the generic camera, so that motion detection and smart recording have pictures. Its audio in, where a row has one, is the
// generic G.711 source that the RTSP stream feeds.
class CQVPeriphVendorModel : public CQVPeriphModel
{
public:
    explicit CQVPeriphVendorModel(TDeviceModel model);

    void ChooseDefaultSettings() override;
    CQVAudioBasic* CreateAudio() override;
};
