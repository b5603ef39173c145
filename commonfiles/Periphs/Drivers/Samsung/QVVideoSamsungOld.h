// The live MJPEG of the Samsung SNC-550, over the camera's own SDVR protocol: after a settings form posted to its web
// interface, a control connection on PORT logs in and asks for the video, which comes on a data connection on PORT + 1 as
// JPEG pieces between 12-byte "SDVR" blocks. A keep-alive goes out on the control connection every 5 s while it streams.
//
// The device owns it; everything here runs on the stream's thread, which sleeps on both connections.
#pragma once

#include "Periphs/DeviceHttp.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Periphs/Videos/StreamSockets.h"
#include "Video/Codecs/QVDecoderMJPEG.h"

class CQVVideoSamsungOld : public CQVVideoBasic
{
public:
    static constexpr uint16_t kControlPort = 4000; // the data connection takes the next port
    static constexpr uint32_t kKeepAliveMs = 5000;
    static constexpr uint32_t kFormPauseMs = 200;

    CQVVideoSamsungOld();

    std::string_view GetClassName() const override { return "CQVVideoSamsungOld"; }

    static std::string_view GetFormPath() { return "/basic_ok.cgi"; }
    std::string BuildForm() const;

    // The password before the user name, as the camera wants them, padded with NULs to 16 bytes together.
    static CQVBuffer BuildLogin(std::string_view user, std::string_view password);

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    enum class State
    {
        Form,
        Connecting,
        AwaitLogin,
        AwaitControl,
        Streaming
    };

    bool PostForm();
    bool ConnectBoth();
    void ExpectReply();
    bool Arrived(std::string_view refusal);
    bool Stream();
    bool Fail(std::string_view what);

    State m_state = State::Form;
    CQVTimeout m_formPause; // between failed posts
    DeviceHttpClient m_http;
    PacedConnection m_control;
    PacedConnection m_data;
    MarkedReply m_reply;
    CQVBuffer m_received;
    CQVBuffer m_frame;
    CQVDecoderSamsung m_splitter;
    TFrameCounter m_frameCounter = 0;
    CQVTimeout m_keepAlive;
};
