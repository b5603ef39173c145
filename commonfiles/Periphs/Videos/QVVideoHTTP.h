// The base of the streams that come over HTTP: MJPEG or MxPEG on one long connection, or one JPEG a request. A model supplies
// the request and the pace; QVVideoNetwork.h has its other choices. The stream's thread sleeps on the socket and does all the
// work.
#pragma once

#include "Network/Protocols/HTTP/ChunkedStream.h"
#include "Periphs/Videos/GenericCameraSettings.h"
#include "Periphs/Videos/QVVideoNetwork.h"
#include "System/Thread/RunTimeout.h"
#include "Video/Codecs/QVDecoderMJPEG.h"

class CQVVideoHTTP : public CQVVideoNetwork
{
public:
    std::string_view GetClassName() const override { return "CQVVideoHTTP"; }

protected:
    enum class Acquisition
    {
        EveryFrame,
        Polling, // at the device's HTTP port; the period runs from the start of one poll to that of the next
        Thinned  // a stream of which one frame a period is kept; never MxPEG, whose frames build on each other
    };

    struct TPollingMode
    {
        Acquisition acquisition = Acquisition::EveryFrame;
        uint32_t periodMs = 0;
    };

    struct TStreamRequest
    {
        std::string path = {};                  // of a GET
        std::optional<CQVBuffer> rawBytes = {}; // sent in place of the GET; what comes back need not be HTTP
    };

    explicit CQVVideoHTTP(bool readReplies = false);

    virtual TPollingMode GetPollingMode() const = 0; // asked at each connection

    // The two rules of most vendors' GetPollingMode: every frame below the slow rates, and from them one picture a period,
    // fetched on its own ("poll") or kept out of a stream ("throttle").
    TPollingMode PollAtSlowRates() const { return AtSlowRates(Acquisition::Polling); }
    TPollingMode ThrottleAtSlowRates() const { return AtSlowRates(Acquisition::Thinned); }
    virtual TStreamRequest GetStreamRequest() = 0;
    virtual uint16_t GetStreamPort() const { return GetPort(); } // of the long connection

    bool Connect() override;
    bool Process() override;
    virtual bool StreamStep();
    virtual bool PollingStep();

private:
    TPollingMode AtSlowRates(Acquisition slow) const;
    bool JudgeReply(int index, const CQVBuffer& reply) override;
    bool IsPolling() const { return m_mode.acquisition == Acquisition::Polling; }

    void RequestVideo(uint16_t port);
    bool Receive();
    bool ReadAnswer();
    bool ReadBody();
    void OnJpeg(ByteSpan frame);
    void OnMxpeg(ByteSpan frame);

    TPollingMode m_mode;
    CQVTimeout m_period;
    bool m_polled = false;     // the current poll has its picture
    RunTimeout m_pictureWatch; // bytes keep the base's watchdog at bay, and this ends a stream that brings no picture in them
    CQVBuffer m_received;
    int64_t m_receivedTime = 0;
    std::optional<ChunkedStream> m_chunks;
    CQVDecoderMJPEG m_jpegSplitter;
    CQVDecoderHTTPMXPEG m_mxpegSplitter;
    CQVStreamSplitter* m_splitter = nullptr; // none for a codec that HTTP does not carry
};

// The stream of the generic camera, whose operator types the request.
class CQVVideoHTTPDirect : public CQVVideoHTTP
{
public:
    explicit CQVVideoHTTPDirect(const TDirectStreams& streams) : CQVVideoHTTP(true), m_streams(streams) {}

    std::string_view GetClassName() const override { return "CQVVideoHTTPDirect"; }

protected:
    TPollingMode GetPollingMode() const override { return {}; }
    TStreamRequest GetStreamRequest() override;

private:
    const TDirectStreams& m_streams;
};

// The stream of the screen-recorder program, which serves one computer's screen as MJPEG over HTTP, on kPort unless it is told
// otherwise. The program is not part of this server.
class CQVVideoTovuScreenRecorder : public CQVVideoHTTP
{
public:
    static constexpr uint16_t kPort = 7894;

    CQVVideoTovuScreenRecorder();

    std::string_view GetClassName() const override { return "CQVVideoTovuScreenRecorder"; }

protected:
    TPollingMode GetPollingMode() const override { return {}; }
    TStreamRequest GetStreamRequest() override;
    uint16_t GetStreamPort() const override;
};
