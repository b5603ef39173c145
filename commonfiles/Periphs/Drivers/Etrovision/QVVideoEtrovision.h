// The live video of the Etrovision cameras and the OEM models built on them. The camera's video form rewrites all four of its
// encoder profiles at once, values that the server does not manage included, so every opening first reads the profiles back
// (one GET that the camera answers in HTTP/1.0 with a JSON text), keeps five of the camera's own values of each profile, and
// sends them back unchanged with the first stream's encoder settings. Then it sets the sound encoder, waits 7 s for the camera
// to take both in, and plays "/rtpvideo<n>.sdp" interleaved. Only the first stream sets the camera and carries sound.
//
// The device owns it; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

#include <array>

class IEtrovisionPaths
{
public:
    static constexpr std::string_view kName = "IEtrovisionPaths";

    virtual ~IEtrovisionPaths() = default;
    virtual std::string GetVideoConfigPath() const = 0;
    virtual std::string GetSensorMode(std::string_view resolution) const = 0; // of a resolution label; may be empty
};

class CQVVideoEtrovision : public WithDevicePaths<CQVVideoRTSP, IEtrovisionPaths>
{
public:
    // A profile reply that has not ended by then is not one: the attempt is given up.
    static constexpr size_t kMaxProfileReply = size_t{1} << 20;
    static constexpr int kProfileCount = 4;
    static constexpr std::array<std::string_view, 5> kKeptKeys{"roistartx", "roistarty", "audioout", "record", "tvout"};
    using TProfileValues = std::array<std::array<std::string, kKeptKeys.size()>, kProfileCount>;

    CQVVideoEtrovision();

    std::string_view GetClassName() const override { return "CQVVideoEtrovision"; }

    // The value of `key` after `start`, as the camera writes it: "key":"value". Empty when the key is not there, or nothing
    // follows it.
    static std::string ReadProfileValue(std::string_view reply, std::string_view key, size_t start);
    static TProfileValues ReadProfiles(std::string_view reply);
    static void AppendProfileParameters(int profile, const TVideoSettings& settings, std::string& body);

    const TProfileValues& GetKeptValues() const { return m_kept; }

protected:
    bool Connect() override;
    bool Process() override;
    std::string GetRtspUrl() override { return "/rtpvideo" + std::to_string(GetStreamId() + 1) + ".sdp"; }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    uint32_t GetStreamDelay() const override { return kStreamDelay7s; }

private:
    bool RequestProfiles();
    bool ReceiveProfiles(); // true once the whole reply is in
    std::string BuildVideoBody() const;
    std::optional<TDeviceRequest> BuildAudioRequest() const;

    bool m_profilesRequested = false;
    CQVBuffer m_reply;
    TProfileValues m_kept;
};
