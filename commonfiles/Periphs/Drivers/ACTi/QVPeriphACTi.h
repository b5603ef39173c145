// The drivers of ACTi cameras and video servers. One class serves every camera: a model is a row (ActiRows.cpp) that names its
// stream classes, whether it is a PAL model and the frame rates it offers at each size. The two video servers make channel
// devices of the same class and create no stream themselves.
//
// Threads are as for CQVPeriphBasic. The path getters only read the row, so the streams' threads call them.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"

#include <span>

// Which stream classes a model's CreateVideo makes.
enum class ActiStreams
{
    Acm,       // first generation: raw JPEG, or RTSP for MPEG-4 and H.264
    Tcm,       // first generation, RTSP for all three
    Kcm,       // second generation, RTSP tunnelled over HTTP
    Universal, // second generation, with the channel in the path
    RawMpeg4,  // MPEG-4 behind the vendor's frame headers
    None       // a video server: its channels stream
};

// The frame rates that a model offers at one size, ascending; an empty size is the list for all other sizes.
struct TActiRateSteps
{
    std::string_view size;
    std::vector<int32_t> rates;
};

// What an ACTi model row holds beside its model.
struct TActiExtra
{
    ActiStreams streams = ActiStreams::Acm;
    bool pal = false;
    std::vector<TActiRateSteps> rateSteps = {{"", {1, 2, 4, 8}}};
    bool channelPorts = false;  // a channel of the ACD-2400: its stream's port is 6050 + the channel
    PeriphType channelType = 0; // of a video server: the type of its channels
};

using TActiRow = TModelRow<TActiExtra>;

// What the ACTi streams ask of their device.
class IActiPaths
{
public:
    static constexpr std::string_view kName = "IActiPaths";

    virtual ~IActiPaths() = default;
    virtual std::string GetEncoderPath() const = 0;
    virtual std::vector<int32_t> GetFrameRateSteps(std::string_view size) const = 0;
    virtual bool IsPAL() const = 0;
};

class CQVPeriphACTi : public CQVPeriphVendorModel, public IActiPaths
{
public:
    static constexpr uint16_t kChannelBasePort = 6050;
    static constexpr int kServerChannels = 4;

    explicit CQVPeriphACTi(TActiRow row);

    std::string_view GetClassName() const override { return "CQVPeriphACTi"; }

    std::string GetEncoderPath() const override { return "/cgi-bin/encoder?"; }
    std::vector<int32_t> GetFrameRateSteps(std::string_view size) const override;
    bool IsPAL() const override { return m_extra.pal; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
    CQVPeriphBasic* CreateChild(int channel) override;

private:
    const TActiExtra m_extra;
};

// The rows of every ACTi model, and the one of a type code (null for another).
std::span<const TActiRow> GetActiRows();
const TActiRow* FindActiRow(PeriphType type);
