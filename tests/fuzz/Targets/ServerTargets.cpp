#include "Bubble/Filters/Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Network/Protocols/HTTP/HTTPAuthentication.h"
#include "Network/Protocols/RTP/Server/QVRTSPServer.h"
#include "Network/Protocols/RealTime/Rtsp/QVRTSPBubbleWrapper.h"
#include "System/Encoding.h"
#include "Ticket/QVTicketCaisse.h"
#include "Web/QVMyHTTPServer.h"
#include "commonfiles/Network/Protocols/RealTime/RealTimeRig.h"
#include "fuzz/Targets/Targets.h"

namespace fuzz
{
namespace
{

constexpr CQVGUID kCamera{1, 1};
constexpr CQVGUID kTill{2, 2};
constexpr CQVGUID kDetection{3, 3};
constexpr CQVGUID kFirstBubble{4, 0};
constexpr uint32_t kQuietMs = 3; // servers are given this long to say more
constexpr uint32_t kPatienceMs = test::kPatience.count();

// A camera with a recording and its motion, and a till. Every GUID is the same from one run to the next.
class Site : public RealTime
{
protected:
    Site()
    {
        const std::vector<CQVBubble> clip = Numbered(test::ClipBubbles({.width = 64, .height = 48, .frames = 12}));
        m_camera.Attach(nullptr, std::make_shared<CQVBubbleDistributor>(), std::make_shared<CQVBubbleImageBuffer>());
        m_camera.GetDistributor()->Add(clip.front());
        Record(clip, Register(CollectorKind::Video, &m_camera, kCamera));
        Record(Numbered({MakeBubble<CQVBubbleTicket>(10, [](auto& ticket) { ticket.SetText("tea"); })}),
               Register(CollectorKind::Till, &m_till, kTill));
        m_detection.SetGUID(kDetection);
        m_detection.SetStream(kCamera);
        Record({Thumbnail(100, true, 0), Thumbnail(300, false, 99)},
               Register(CollectorKind::MotionDetection, &m_detection, kDetection));
    }

    ~Site() override { server.Stop(); }

    RT_COLLECTOR GetCamera() { return {CollectorKind::Video, kCamera, {}, "camera", {}, &m_camera}; }

private:
    void TestBody() override {}

    static std::vector<CQVBubble> Numbered(std::vector<CQVBubble> bubbles)
    {
        CQVGUID guid = kFirstBubble;
        for (CQVBubble& bubble : bubbles)
        {
            TBubbleHeader header = bubble.GetHeader();
            header.bubbleGUID = guid;
            ++guid.low;
            Require(bubble.Assemble(header, CQVBuffer(bubble.GetPayload())), "a bubble takes its own payload");
        }
        return bubbles;
    }

    RT_VIDEO_COLLECTOR_ACCESS m_camera;
    CQVTicketCaisse m_till;
    CQVBubbleFilterAnalyseDetection m_detection;
};

// An input is a command code in one byte and the command's data, from a user who has every right.
class NativeRig : public Site
{
public:
    void Run(ByteSpan input)
    {
        ByteReader reader(input);
        const auto command = static_cast<BubbleCommand>(reader.I8());
        if (command == Link || command == Ping || command == Login || command == Logout)
            return RunOnItsOwnConnection(command, CQVBuffer(reader.Rest()));

        const bool namesDisk = command == ExportStreams || command == ExportRequest; // it must not choose one of the machine's
        const Reply reply = Call(command, Pack(namesDisk ? Pack("DEFAULT") : CQVBuffer(), CQVBuffer(reader.Rest())));
        if (reply.status != Status::Done)
            return;
        if (namesDisk || command == ExportImageV2)
            Call(RemoveExport, Pack(reply.GUID()));
        if (command == StartLiveStream || command == StartRecordedStream || command == StartRecordedStreamSync)
            Attach(*m_client, reply)->socket.WaitForData(1, kQuietMs);
        Call(StopStream, Pack(reply.GUID()));
    }

private:
    Reply Call(BubbleCommand command, const CQVBuffer& data)
    {
        m_client->Send(command, data);
        Require(m_client->socket.WaitForData(TBubbleHeader::kSize, kPatienceMs), "every command is answered");
        return m_client->ReceiveReply();
    }

    void RunOnItsOwnConnection(BubbleCommand command, const CQVBuffer& data) const
    {
        Client stranger(port);
        stranger.Send(command, data);
        stranger.socket.WaitForData(1, kQuietMs);
    }

    const std::unique_ptr<Client> m_client = LogIn();
};

std::string Command(BubbleCommand command, const auto&... fields)
{
    return static_cast<char>(command) + std::string(Pack(fields...).GetText());
}

Seeds NativeSeeds()
{
    const CQVBuffer style = Pack("Sans", 12, 5);
    return {Command(Login, ScrambleText("ann"), ScrambleText("wrong")),
            Command(Rights),
            Command(StartLiveStream, kCamera, 2, 32),
            Command(StartRecordedStreamSync, kCamera, 1, kTill, kFirstBubble, 2, 32),
            Command(StartRecordedStream, kCamera, kFirstBubble, 1, 0),
            Command(GetDate, kCamera, At(100), 1, -1),
            Command(GetNext, kCamera, kFirstBubble, 2),
            Command(GetReference, kCamera, At(100), 1, 0),
            Command(GetDateWithString, kTill, At(0), 1, "tea"),
            Command(GetNextEvent, kCamera, At(0), FullMask(), 10, 0),
            Command(GetGraphEvents, kCamera, At(0), At(900), FullMask(), ""),
            Command(GetGraphEvents, kTill, At(0), At(900), 0, "tea"),
            Command(ExportStreams, "name", At(0), At(400), 1, kCamera, kCamera),
            Command(ExportRequest, "name", At(0), At(400), 1, kTill),
            Command(ExportImage, kCamera, CQVGUID{4, 3}, 1, 9, kTill, style.GetText())};
}

// An input is all that a client sends to the web server, or to the RTSP server that also takes the web server's tunnels.
template <bool toWeb>
class RequestRig : public Site
{
public:
    RequestRig()
    {
        auto source = std::make_unique<CQVRTSPBubbleWrapper>();
        source->SetUserList(&users);
        source->AddCollector(GetCamera());
        m_rtsp.SetWrapper(std::move(source));
        m_web.AddCollector(GetCamera());
        m_web.SetRTSPServer(&m_rtsp);
        Require(m_rtsp.Start(m_rtspPort) && m_web.Start(m_webPort), "the servers start");
    }

    void Run(ByteSpan input) const
    {
        constexpr int kMaxReads = 8;
        CQVSocket client;
        Require(client.Create() && client.Connect(toWeb ? m_webPort : m_rtspPort, "127.0.0.1", kPatienceMs), "it still listens");
        client.Send(input);
        CQVBuffer answer;
        for (int reads = 0; reads < kMaxReads && client.WaitForData(1, kQuietMs); ++reads)
            client.ReadAll(answer);
    }

private:
    const uint16_t m_rtspPort = test::FreePort();
    const uint16_t m_webPort = test::FreePort();
    CQVRTSPServer m_rtsp;
    CQVMyHTTPServer m_web{users, stores};
};

std::string Request(const std::string& line, const std::string& headers = {})
{
    return line + "\r\nCSeq: 1\r\nHost: h:80\r\n" + BuildBasicAuthorization("ann", "secret") + headers + "\r\n";
}

const std::string kDigestLine =
    "Authorization: Digest username=\"ann\", realm=\"r\", nonce=\"n\", uri=\"/\", response=\"0\"\r\n\r\n";

Seeds WebSeeds()
{
    const std::string tunnel = "x-sessioncookie: a\r\nAccept: application/x-rtsp-tunnelled\r\n";
    return {Request("GET /streams.cgi HTTP/1.1") + Request("GET /streams.xml HTTP/1.1"),
            Request("GET /image.cgi?guid=1-1&width=32&height=24&quality=50&format=bitmap HTTP/1.1"),
            Request("GET /image.cgi?guid=1-1&width=32&date=" + std::to_string(At(100)) + " HTTP/1.1"),
            Request("GET /video.cgi?guid=1-1&user=ann&password=secret HTTP/1.0"),
            Request("GET /vlc.html?guid=1-1&connection=remote HTTP/1.1") + Request("GET /explorer/index.html HTTP/1.1"),
            Request("GET /stream?guid=1-1 HTTP/1.0", tunnel),
            Request("POST /stream HTTP/1.0", tunnel + "Content-Type: application/x-rtsp-tunnelled\r\n") + "T1BUSU9OUyAq",
            "GET /streams.cgi HTTP/1.1\r\n" + kDigestLine};
}

Seeds RtspSeeds()
{
    const std::string url = " rtsp://h/stream?guid=1-1";
    const std::string describe = Request("DESCRIBE" + url + " RTSP/1.0", "Accept: application/sdp\r\n");
    const auto setUp = [&](const std::string& transport) {
        return describe + Request("SETUP" + url + "&trackID=1 RTSP/1.0", "Transport: " + transport + "\r\n") +
               Request("PLAY" + url + " RTSP/1.0", "Session: 1\r\n");
    };
    return {Request("OPTIONS * RTSP/1.0") + Request("GET_PARAMETER" + url + " RTSP/1.0", "Content-Length: 2\r\n") + "ab",
            setUp("RTP/AVP/TCP;unicast;interleaved=0-1"), setUp("RTP/AVP;unicast;client_port=9-10"),
            "DESCRIBE" + url + " RTSP/1.0\r\nCSeq: 1\r\n" + kDigestLine};
}

} // namespace

std::vector<Target> GetServerTargets()
{
    return {{"native_commands", WithRig<NativeRig>, NativeSeeds},
            {"http_requests", WithRig<RequestRig<true>>, WebSeeds},
            {"rtsp_requests", WithRig<RequestRig<false>>, RtspSeeds}};
}

} // namespace fuzz
