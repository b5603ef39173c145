// Any RTSP or MJPEG camera, reached by the requests that the operator types. QVPeriphBasic.h has the owner and the threads.
#pragma once

#include "Periphs/QVPeriphModel.h"
#include "Periphs/Videos/GenericCameraSettings.h"

enum class StreamProtocol : int32_t
{
    None,
    Http,
    Rtsp
};

class CQVPeriphHTTPRTSP : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x01070002;

    CQVPeriphHTTPRTSP();

    std::string_view GetClassName() const override { return "CQVPeriphHTTPRTSP"; }

    // `stream` is 1 or 2. For any other, a getter answers the empty value and a setter does nothing.
    StreamProtocol GetProtocol(int stream) const;
    void SetProtocol(int stream, StreamProtocol protocol); // the streams follow at the next ApplySettings
    std::string GetRequestUrl(int stream) const { return FindDirectStream(m_streams, stream).request; }
    void SetRequestUrl(int stream, std::string_view request);
    RtspTransport GetRtspTransport(int stream) const { return FindDirectStream(m_streams, stream).transport; }
    void SetRtspTransport(int stream, RtspTransport transport);
    RtspKeepAlive GetRtspKeepAlive(int stream) const { return FindDirectStream(m_streams, stream).keepAlive; }
    void SetRtspKeepAlive(int stream, RtspKeepAlive keepAlive);

    // The port of the first stream: the device's own while it follows it, else the one set in the advanced settings.
    uint16_t GetShownPort(uint16_t devicePort) const override;
    std::string GetShownPath() const override; // the first stream's request, when it is a path
    // Taken from another device, as when one replaces it: its stream ports come with it and are kept as they are.
    void CopyConnection(const CQVPeriphBasic& other) override;
    void ChooseDefaultSettings() override;
    void ApplySettings() override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    // The streams follow the device's port, but not while a stored one is read back.
    void Exchange(SettingsArchive& archive) override;

private:
    void FollowDevicePort();
    void ExchangeDriverKeys(SettingsArchive& archive) override;

    std::array<StreamProtocol, 2> m_protocols{StreamProtocol::Rtsp, StreamProtocol::Rtsp};
    uint16_t m_followedPort = 0; // the device's port that the streams last followed; 0 while it loads
    TDirectStreams m_streams;
};
