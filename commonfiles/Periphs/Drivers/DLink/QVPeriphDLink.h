// The drivers of D-Link cameras. One class serves every model: a row (DLinkRows.cpp) names its stream classes, the stream numbers
// they get, and the few paths and values in which the models' NIPCA interfaces differ. The universal driver finds out which
// interface its camera speaks (its series) and its stream follows it.
//
// Threads are as for CQVPeriphBasic. The path getters only read the row; the series changes only in AutoDetect, while the
// streams are stopped, and in LoadConfig.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"

enum class DLinkStreams
{
    Nipca,       // CQVVideoDlinkNipca for every codec, with the sound
    SingleCodec, // a NIPCA class for each codec
    Dcs5220,     // MPEG-4 only, through the setparam interface
    Universal    // CQVVideoDlinkUniversal, by the detected series
};

// The STREAM_ID that CreateVideo gives.
enum class DLinkStreamIds
{
    ClassDefault,
    IndexPlusOne,
    MjpegTwoElseOne,
    ByCodec // MJPEG 3, MPEG-4 2, H.264 1
};

enum class DLinkRtspPath
{
    FirstBare, // "/live.sdp" for stream 1, "/live<n>.sdp" for the others
    Numbered,  // "/live<n>.sdp"
    MjpegLive4 // "/live4.sdp" for MJPEG, else as FirstBare
};

// What a D-Link model row holds beside its model: the stream class and the forms of its requests.
struct TDLinkExtra
{
    DLinkStreams streams = DLinkStreams::SingleCodec;
    DLinkStreamIds streamIds = DLinkStreamIds::ClassDefault;
    bool numberedMjpegPath = false; // "/video<n>.mjpg?" in place of "/video/mjpg.cgi?"
    bool liveCodecPaths = false;    // "/live<n>.sdp" in place of "/play<n>.sdp" for MPEG-4 and H.264
    bool frameRateSteps = false;    // the steps 30, 15, 7, 4, 1
    bool digitQualities = false;    // "2", "1", "0" in place of "Standard", "Good", "Excellent"
    bool megabitRates = false;      // "512K", "2M" in place of the number of kbit/s
    DLinkRtspPath rtspPath = DLinkRtspPath::FirstBare;
    std::string speakerPath = {}; // of the talk-back, for a model that has one
};

using TDLinkRow = TModelRow<TDLinkExtra>;

// Interface series of the universal driver.
enum class DLinkSeries : int32_t
{
    Undetected = -1,
    Nipca19 = 0,
    Nipca193 = 1,
    Nipca194 = 2,
    Nipca195 = 3,
    Nipca196 = 4,
    Setparam7 = 10,
    Setparam8 = 11
};

bool IsNipcaSeries(DLinkSeries series);
bool IsSetparamSeries(DLinkSeries series);
DLinkSeries ParseNipcaVersion(std::string_view version); // Undetected for a version that it does not know
DLinkSeries ParseSetparamModelName(std::string_view name);

// What the D-Link streams ask of their device.
class IDLinkPaths
{
public:
    static constexpr std::string_view kName = "IDLinkPaths";

    virtual ~IDLinkPaths() = default;
    virtual std::string GetVideoConfigPath() const = 0;
    virtual std::string GetSensorConfigPath() const = 0;
    virtual std::string GetSnapshotPath() const = 0;
    virtual std::string GetMjpegPath(int stream) const = 0;
    virtual std::string GetRtspPath(const TVideoSettings& settings, int stream) const = 0;
    virtual std::string GetRtspPathMpeg4(int stream) const = 0;
    virtual std::string GetRtspPathH264(int stream) const = 0;
    virtual std::string GetQualityValue(int32_t quality) const = 0; // empty outside 30, 50 and 70
    virtual std::string GetBitRateValue(int32_t kbps) const = 0;
    virtual bool UsesFrameRateSteps() const = 0;
    virtual DLinkSeries GetSeries() const = 0;
};

class CQVPeriphDLink : public CQVPeriphVendorModel, public IDLinkPaths
{
public:
    explicit CQVPeriphDLink(TDLinkRow row);

    std::string_view GetClassName() const override { return "CQVPeriphDLink"; }

    std::string GetVideoConfigPath() const override { return "/config/video.cgi?"; }
    std::string GetSensorConfigPath() const override { return "/config/sensor.cgi?"; }
    std::string GetSnapshotPath() const override { return "/image/jpeg.cgi"; }
    std::string GetMjpegPath(int stream) const override;
    std::string GetRtspPath(const TVideoSettings& settings, int stream) const override;
    std::string GetRtspPathMpeg4(int stream) const override;
    std::string GetRtspPathH264(int stream) const override { return GetRtspPathMpeg4(stream); }
    std::string GetQualityValue(int32_t quality) const override;
    std::string GetBitRateValue(int32_t kbps) const override;
    bool UsesFrameRateSteps() const override { return m_extra.frameRateSteps; }
    DLinkSeries GetSeries() const override { return m_series; }

    // The universal driver asks "/common/info.cgi" for its NIPCA version, else the setparam interface for its model name.
    bool AutoDetect() override;

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;

private:
    void ExchangeDriverKeys(SettingsArchive& archive) override;
    DLinkSeries Detect() const;
    void AdoptSeries(DLinkSeries series);

    const TDLinkExtra m_extra;
    DLinkSeries m_series = DLinkSeries::Undetected;
};
