#include "Network/Protocols/RTP/Client/QVRTSPClient.h"
#include "Network/QVPortManager.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "System/Thread/QVThread.h"
#include "fuzz/Targets/Targets.h"
#include "platform/Clock.h"
#include "support/Places.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz
{
namespace
{

using namespace std::literals;

// Separates the camera's answers in an input. Each goes out once the client has had its say.
constexpr std::string_view kTurn = "|~|";

// The option byte at the head of an input.
enum Option : uint8_t
{
    kTunnel = 1,        // over HTTP, else interleaved in the RTSP connection
    kNoAudio = 2,       // the client does not ask for the audio track
    kNoBack = 4,        // nor for the talk-back channel
    kTimePasses = 8,    // a keep-alive period goes by before every answer
    kGetParameter = 16, // the keep-alive is GET_PARAMETER, else OPTIONS
    kUdp = 32           // RTP and RTCP over UDP, unless in a tunnel
};

// A turn that begins with one of these goes as one datagram to the client's RTP or RTCP port, which its last SETUP named.
constexpr std::string_view kToRtpPort = "{rtp}";
constexpr std::string_view kToRtcpPort = "{rtcp}";

// The camera's end, without threads: every call returns at once with what the kernel already has.
class Camera
{
public:
    Camera()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
        Require(bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(m_listener, 8) == 0,
                "the camera listens");
        sockaddr_in bound{};
        socklen_t size = sizeof bound;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &size);
        m_port = ntohs(bound.sin_port);
        m_datagrams = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }

    ~Camera()
    {
        HangUp();
        close(m_listener);
        close(m_datagrams);
    }

    uint16_t Port() const { return m_port; }

    // Takes the new connections and what every connection has sent. True when anything came.
    bool Listen()
    {
        bool heard = false;
        for (int accepted; (accepted = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
        {
            const int on = 1;
            setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            m_connections.push_back(accepted);
            heard = true;
        }
        std::array<char, 65536> chunk;
        for (const int connection : m_connections)
            for (ssize_t count; (count = recv(connection, chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0; heard = true)
                KeepClientPort({chunk.data(), static_cast<size_t>(count)});
        return heard;
    }

    // To the client's RTP port, or to the one after it.
    void SendDatagram(std::string_view bytes, int portOffset) const
    {
        if (m_clientPort == 0)
            return;
        const sockaddr_in address{AF_INET, htons(static_cast<uint16_t>(m_clientPort + portOffset)), {htonl(INADDR_LOOPBACK)}, {}};
        sendto(m_datagrams, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
               sizeof address);
    }

    // The first connection carries the answers, also in a tunnel, where it is the GET.
    void Answer(std::string_view bytes) const
    {
        if (!m_connections.empty())
            send(m_connections.front(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void HangUp()
    {
        for (const int connection : m_connections)
            close(connection);
        m_connections.clear();
        m_clientPort = 0;
    }

private:
    // A request cut over two reads names no port, and the client's ports are its own, so the camera sends nowhere else.
    void KeepClientPort(std::string_view request)
    {
        constexpr std::string_view kKey = "client_port=";
        const size_t at = request.rfind(kKey);
        if (at != std::string_view::npos)
            m_clientPort = ParseUInt16(request.substr(at + kKey.size()));
    }

    int m_listener = -1;
    uint16_t m_port = 0;
    std::vector<int> m_connections;
    int m_datagrams = -1;
    uint16_t m_clientPort = 0;
};

// An input is an option byte, then the camera's answers to the client's requests in turn: replies, challenges, SDP bodies and
// interleaved packets, in any mix. The client runs on this thread, and reads its sockets only in its steps.
class RtspClientRig
{
public:
    RtspClientRig() { GetPortManager().SetBasePort(test::FreePort(8)); }

    void Run(ByteSpan input)
    {
        if (input.empty())
            return;
        const uint8_t options = input.front();
        std::string_view rest = AsText(input.subspan(1));

        CQVRTSPClient client;
        client.SetReader(&m_reader);
        client.SetTransport((options & kTunnel) != 0 ? RtspTransport::HttpTunnel
                            : (options & kUdp) != 0  ? RtspTransport::Udp
                                                     : RtspTransport::Interleaved);
        client.SetAudioEnabled((options & kNoAudio) == 0);
        client.SetBackChannel((options & kNoBack) == 0);
        client.SetKeepAlive((options & kGetParameter) != 0 ? RtspKeepAlive::GetParameter : RtspKeepAlive::Options);
        client.SetCredentials("/live", "admin", "secret");
        client.Connect("127.0.0.1", m_camera.Port());

        constexpr int kMaxTurns = 24;
        for (int turn = 0; turn < kMaxTurns && !client.HasEnded(); ++turn)
        {
            StepUntilQuiet(client);
            m_camera.Listen();
            if (rest.empty())
                break;
            const size_t end = std::min(rest.find(kTurn), rest.size());
            if ((options & kTimePasses) != 0)
                m_clock.Advance(std::chrono::milliseconds(CQVRTSPClient::kKeepAlivePeriodMs + 1));
            Answer(rest.substr(0, end));
            rest.remove_prefix(std::min(end + kTurn.size(), rest.size()));
        }
        m_camera.HangUp();
        StepUntilQuiet(client);
        client.Disconnect();
    }

private:
    void Answer(std::string_view turn)
    {
        if (turn.starts_with(kToRtpPort))
            m_camera.SendDatagram(turn.substr(kToRtpPort.size()), 0);
        else if (turn.starts_with(kToRtcpPort))
            m_camera.SendDatagram(turn.substr(kToRtcpPort.size()), 1);
        else
            m_camera.Answer(turn);
    }

    void StepUntilQuiet(CQVRTSPClient& client)
    {
        constexpr int kMaxSteps = 64;
        for (int step = 0; step < kMaxSteps && Take(client); ++step)
            continue;
    }

    // A frame of talk-back goes with every step of a session that plays, as a microphone would give it.
    bool Take(CQVRTSPClient& client)
    {
        constexpr uint64_t kTalkBackFrameTime = 200'000; // 20 ms of sound, in 100 ns units
        static const std::vector<uint8_t> kSilence(160, 0xFF);
        if (client.IsPlaying())
            client.SendAudio(kSilence, m_talkBackTime += kTalkBackFrameTime);
        bool active = client.Step();
        CQVBuffer frame;
        uint64_t time = 0;
        for (; client.GetVideoFrame(frame, time); active = true)
            Require(!frame.IsEmpty(), "a video frame has bytes");
        while (client.GetAudioFrame(frame, time))
            active = true;
        client.GetVideoConfig(frame);
        client.GetVideoCodec();
        return active;
    }

    platform::TestClock m_clock;
    uint64_t m_talkBackTime = 0;
    CQVThread m_reader{"rtsp client"}; // never started: its sockets are read in the client's steps, on this thread
    Camera m_camera;
};

std::string Reply(std::string_view status, const std::string& headers = {}, std::string_view body = {})
{
    return "RTSP/1.0 "s.append(status) + "\r\nCSeq: 1\r\n" + headers +
           (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") + "\r\n" + std::string(body);
}

std::string Turns(const std::vector<std::string>& answers, uint8_t options = 0)
{
    std::string input(1, static_cast<char>(options));
    for (const std::string& answer : answers)
        input += answer + std::string(kTurn);
    return input;
}

// One H.264 packet of a single NAL unit on channel 0, and an RTCP sender report on channel 1.
std::string Packets()
{
    const std::string rtp = "\x80\xE0\x00\x01\x00\x00\x00\x64\x00\x00\x00\x07\x65\x88\x84\x00"s;
    const std::string rtcp =
        "\x80\xC8\x00\x06\x00\x00\x00\x07\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x64\x00\x00\x00\x01\x00\x00\x00\x10"s;
    const auto frame = [](char channel, const std::string& packet) {
        return std::string{'$', channel, static_cast<char>(packet.size() >> 8), static_cast<char>(packet.size())} + packet;
    };
    return frame(0, rtp) + frame(1, rtcp) + frame(0, rtp);
}

Seeds RtspClientSeeds()
{
    const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n"
                            "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAHw==,aM4=\r\n"
                            "m=audio 0 RTP/AVP 0\r\na=control:track2\r\n"
                            "m=audio 0 RTP/AVP 8\r\na=sendonly\r\na=control:rtsp://127.0.0.1/back\r\n";
    const std::string challenge = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n";
    const std::string session = "Session: 1234;timeout=60\r\n";
    const std::string setUp = Reply("200 OK", session + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
    const std::string play = Reply("200 OK", session + "RTP-Info: url=track1;seq=1;rtptime=100\r\n");
    const std::string ok = Reply("200 OK");
    const std::string described = Reply("200 OK", "Content-Base: rtsp://127.0.0.1/live/\r\n", sdp);
    const std::string setUpUdp = Reply("200 OK", session + "Transport: RTP/AVP;unicast;client_port=1-2;server_port=3-4\r\n");
    const std::string datagrams[] = {Packets().substr(4, 16), Packets().substr(24, 28)};
    return {Turns({ok, described, setUpUdp, setUpUdp, setUpUdp, play, std::string(kToRtpPort) + datagrams[0],
                   std::string(kToRtcpPort) + datagrams[1], std::string(kToRtpPort) + datagrams[0], ok},
                  kUdp | kTimePasses),
            Turns({Reply("401 Unauthorized", challenge), ok, Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"r\"\r\n"),
                   described, setUp, setUp, setUp, play, Packets(), ok, Packets()},
                  kTimePasses),
            Turns({ok, Reply("551 Option not supported"), described, setUp, play + Packets()}, kNoAudio | kGetParameter),
            Turns({"HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n", ok, described, setUp, setUp, setUp,
                   play, Packets()},
                  kTunnel),
            Turns({"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n\r\n", "HTTP/1.0 200 OK\r\n\r\n", ok,
                   Reply("200 OK", "Content-Length: 99999999\r\n")},
                  kTunnel | kNoBack)};
}

} // namespace

std::vector<Target> GetClientTargets()
{
    return {{"rtsp_client", WithRig<RtspClientRig>, RtspClientSeeds}};
}

} // namespace fuzz
