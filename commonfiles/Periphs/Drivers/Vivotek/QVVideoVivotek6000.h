// The live JPEG of the Vivotek 6000 series and of the D-Link cameras built on it, over the camera's VCM protocol tunnelled in
// HTTP/1.0 on its web port. Three connections: a control GET on which the camera answers, a command connection that first sets
// the encoder and then carries our VCM messages as the body of a long POST, and the downstream GET that brings the pictures.
// A keep-alive goes through the tunnel every 25 s while the video flows. The 6000 series has no TLS: with USE_SSL the stream
// sends nothing.
//
// The device owns it; everything here runs on the stream's thread, which sleeps on the three connections.
#pragma once

#include "Periphs/Videos/QVVideoBasic.h"
#include "Periphs/Videos/StreamSockets.h"
#include "Video/Codecs/QVDecoderMJPEG.h"

class CQVVideoVivotek6000 : public CQVVideoBasic
{
public:
    static constexpr uint32_t kKeepAliveMs = 25000;
    static constexpr size_t kCookieLength = 22;

    CQVVideoVivotek6000();

    std::string_view GetClassName() const override { return "CQVVideoVivotek6000"; }

    std::string BuildSetParamQuery() const;

    // A VCM message as the tunnel carries it: its length (the Base64 text and a NUL) in 16 bits big-endian, the Base64 text of
    // the message, and the NUL.
    static CQVBuffer FrameMessage(std::string_view message);

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    enum class Tunnel
    {
        Opening,        // the control connection
        SettingEncoder, // the setparam request on the command connection
        AwaitEncoder,   // its reply, then the control GET
        AwaitControl,   // the SID
        OpeningPost,    // the command connection again, with the POST header
        AwaitOpen,      // "OPEN VCM"
        AwaitSetup,     // "SETUP_SYN_ACK"
        OpeningDownstream,
        AwaitChannel,    // "MEDIA_CH_ACK" and the session
        AwaitDownstream, // the downstream reply
        AwaitStart,      // "START_STREAM_ACK"
        Streaming,
        AwaitStop // "STOP_STREAM_ACK", after a downstream reply that was not a success
    };

    std::string GetAuthorizationLine() const;
    std::string BuildSetParamRequest() const;
    std::string BuildControlRequest() const;
    std::string BuildPostHeader() const;
    std::string BuildDownstreamRequest() const;

    bool Step();
    bool Await(PacedConnection& connection, std::string_view marker);
    bool Expect(Tunnel next, std::string_view marker); // on the connection that the next state reads
    bool SendMessage(std::string_view message);
    bool Stream();
    bool Fail(std::string_view what);

    Tunnel m_tunnel = Tunnel::Opening;
    PacedConnection m_control;
    PacedConnection m_command;
    PacedConnection m_downstream;
    MarkedReply m_reply;
    std::string m_cookie;
    std::string m_sid;
    std::string m_session;
    CQVBuffer m_received;
    CQVBuffer m_frame;
    CQVDecoderVivotek6000 m_splitter;
    TFrameCounter m_frameToken = 0;
    CQVTimeout m_keepAlive;
};
