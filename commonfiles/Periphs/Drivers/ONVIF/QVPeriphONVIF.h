// The driver of any ONVIF camera or encoder. It knows nothing of the device until AutoDetect has questioned it, and stores what
// that found. A device with several video sources is a video server: each channel is a device of the same class.
//
// Threads are as for CQVPeriphBasic. The streams work on copies of the profiles, so only a detection or a load changes them.
#pragma once

#include "Network/Protocols/RTP/Client/RtspSettings.h"
#include "Periphs/Drivers/ONVIF/OnvifChannel.h"
#include "Periphs/QVPeriphBasic.h"

class CQVOnvifClient;

// One more choice for a stream's transport: by what the device offers.
inline constexpr RtspTransport kAutomaticTransport{10};

class CQVPeriphONVIF : public CQVPeriphBasic
{
public:
    static constexpr PeriphType kCameraType = 0x01200001;
    static constexpr PeriphType kServerType = 0x02050001;

    CQVPeriphONVIF();
    ~CQVPeriphONVIF() override;

    std::string_view GetClassName() const override { return "CQVPeriphONVIF"; }

    // Most answers are what the descriptor holds, so that rebuilding it keeps what was detected.
    PeriphType GetTypeCode() const override { return GetIdentity().type; }
    std::string GetDisplayName() const override { return GetIdentity().name; }
    int GetChannelCount() const override { return GetDescriptor().video.channelCount; }
    TStreamCounts GetStreamCounts() const override { return {.streams = 2, .perCodec = 2}; }
    CodecNames GetVideoCodecs(int stream) const override;
    TCapabilityList GetResolutions(int stream, std::string_view codec) const override;
    TCapabilityList GetQualities(int stream, std::string_view codec) const override;
    TCapabilityList GetFrameRates(int stream, std::string_view codec) const override;
    bool HasGov(int /*stream*/, std::string_view codec) const override { return codec != kCodecMJPEG; }
    int HasAudioIn() const override { return GetDescriptor().audioIn.channelCount; }
    CodecNames GetAudioInCodecs() const override;
    int HasAudioOut() const override { return GetDescriptor().audioOut.channelCount; }
    CodecNames GetAudioOutCodecs() const override;
    TPTZCaps GetPTZCaps() const override;
    TIOCaps GetIOCounts() const override { return {.inputs = GetDescriptor().io.inputs, .outputs = GetDescriptor().io.outputs}; }

    // Waits for the device, up to 5 s a request. A failure changes nothing. A channel is detected with its server, not by itself.
    bool AutoDetect() override;
    TDetectionFailure GetDetectionFailure() const override { return m_detectionFailure; }
    virtual void SetMultiChannel(bool several); // sets the type code

    // Also the I/O module of a device that reports relays, camera or not, so that its relays can be driven.
    void CreateObjects(bool allChannels) override;
    CQVPeriphBasic* CreateChild(int channel) override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioBasic* CreateAudio() override;
    CQVModuleIOBasic* CreateModuleIO() override;
    CQVPTZBasic* CreatePTZ() override;

    void ConfigureClient(CQVOnvifClient& client) const; // the address, TLS and the login

    // Of the device's own channel; `number` is 1 or 2. A result of 0 means that the device gave no range.
    const TOnvifStreamProfile& GetProfile(int number) const { return m_channels[0].streams[number > 1]; }
    int32_t GetQualityForLevel(int number, int32_t level) const;
    int32_t ClampFrameRate(int number, int32_t frameRate) const; // 0 asks for the highest
    int32_t GetEncodingInterval(int number) const { return GetProfile(number).ranges.encodingInterval.min; }
    int32_t ClampBitRate(int number, int32_t bitRate) const;
    int32_t ClampGovLength(int number, int32_t length) const;
    std::string GetSupportedH264Profile(int number) const { return GetProfile(number).h264Profile; }
    std::string GetSupportedMpeg4Profile(int number) const { return GetProfile(number).mpeg4Profile; }

    // Whether presets are kept in the camera, rather than here as positions. Any thread.
    bool GetUsePreposition() const { return m_usePreposition; }
    void SetUsePreposition(bool use) { m_usePreposition = use && m_canUsePreposition; }

    // `index` is 0 or 1. Any thread.
    RtspTransport GetRtspConnection(int index) const { return m_rtspConnections[index > 0]; }
    void SetRtspConnection(int index, RtspTransport transport) { m_rtspConnections[index > 0] = transport; }

    // A load takes the stored type first, since a video server has channels; the driver's keys follow the device's.
    void Exchange(SettingsArchive& archive) override;

protected:
    virtual std::unique_ptr<CQVPeriphONVIF> NewChannelDevice() const { return std::make_unique<CQVPeriphONVIF>(); }
    CQVPeriphDescriptor& GetChannelDescriptor(int channel) { return m_channelDescriptors.at(channel); }

private:
    struct TDetection;

    std::optional<TDetection> Question(TDetectionFailure& failure) const;
    void Adopt(const TDetection& detection);
    void DescribeChannels(const TDetection& detection);
    void RefreshChannelDevices();
    void HandOverChannel(CQVPeriphONVIF& child) const;
    void SetStoredType(PeriphType type);

    void ExchangeOwnKeys(SettingsArchive& archive);

    TOnvifCapabilities m_capabilities;
    bool m_canUsePreposition = false;
    std::atomic<bool> m_usePreposition{false};
    std::array<std::atomic<RtspTransport>, 2> m_rtspConnections{kAutomaticTransport, kAutomaticTransport};
    std::array<TOnvifChannel, kMaxChannels> m_channels;
    std::vector<CQVPeriphDescriptor> m_channelDescriptors; // of a video server only
    TDetectionFailure m_detectionFailure;                  // of the last AutoDetect, on its caller's thread
};
