#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/IO/QVIOBasic.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Network/Protocols/HTTP/HTTPAuthentication.h"
#include "Network/Protocols/RTP/Server/QVRTSPServer.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Servers/RealTime/Rtsp/QVRTSPBubbleWrapper.h"
#include "System/Encoding.h"
#include "Ticket/QVTicketCaisse.h"
#include "Web/QVMyHTTPServer.h"
#include "commonfiles/Periphs/Model/TestDrivers.h"
#include "commonfiles/Servers/RealTime/RealTimeRig.h"
#include "fuzz/Targets/Targets.h"

namespace fuzz
{
namespace
{

using namespace std::literals;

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

// In a command's data these sixteen bytes stand for the GUID that the last reply handed out: of a stream, an export or an image.
constexpr CQVGUID kHandedOut{0x7E7E'7E7E'7E7E'7E7E, 0x7E7E'7E7E'7E7E'7E7E};
constexpr CQVGUID kSteeredCamera{5, 5};
constexpr CQVGUID kPreset{6, 6};
constexpr CQVGUID kTour{7, 7};
constexpr CQVGUID kVirtualInput{8, 8};
constexpr CQVGUID kAnalogInput{9, 9};
constexpr CQVGUID kPoint{10, 10};

// No command has this code: the data of such a record goes as it stands down the last data connection, as a client's upload.
constexpr auto kUpload = static_cast<BubbleCommand>(100);

// The site, plus a camera that can be steered, with a preset and a guard tour, and I/O points. Its PTZ manager has no
// thread and no peer, so that a command acts at once and goes nowhere.
class SteeredSite : public Site
{
protected:
    SteeredSite()
    {
        m_device.ChooseDefaultSettings();
        m_device.ApplySettings();
        CQVPTZBasic& ptz = *m_device.Attach(std::make_unique<CQVPTZBasic>());
        CQVPTZPosition* preset = ptz.AddPosition(std::make_unique<CQVPTZPosition>());
        preset->SetValid(true);
        ptz.SetMode(PTZMode::GuardTour);
        CQVPTZRondeVCam* tour = ptz.GetTourList().AddNew();
        ptz.SelectTour(tour);
        ptz.AddStep(preset);
        m_access.Attach(&m_device.Video(), m_device.Video().GetDistributor(), nullptr);
        Register(CollectorKind::Video, &m_access, kSteeredCamera);
        Register(CollectorKind::Preset, preset, kPreset, kSteeredCamera);
        Register(CollectorKind::Tour, tour, kTour, kSteeredCamera);
        m_input.SetValue(1);
        m_analogInput.SetValue(-5);
        Register(CollectorKind::VirtualInput, &m_input, kVirtualInput);
        Register(CollectorKind::VirtualInput, &m_analogInput, kAnalogInput);
        Register(CollectorKind::Point, &m_point, kPoint);
    }

private:
    static TDeviceModel WithoutOwnPTZ()
    {
        TDeviceModel model = RichModel();
        model.ptz = {};
        return model;
    }

    TestCamera m_device{WithoutOwnPTZ()};
    RT_VIDEO_COLLECTOR_ACCESS m_access;
    CQVIOLogic m_input;
    CQVIOAnalogic m_analogInput;
    CQVIOLogic m_point; // undefined
};

// An input is a series of commands from a user who has logged in with every right: for each a command code in one byte, the
// length of its data in two bytes, and the data. A stream that a command opens gets its data connection at once, and they stay
// open until the input ends. A record with the code kUpload sends its data down the last of them.
class NativeRig : public SteeredSite
{
public:
    void Run(ByteSpan input)
    {
        constexpr size_t kMaxCommands = 16;
        const std::unique_ptr<Client> client = LogIn();
        std::vector<std::unique_ptr<Client>> streams;
        std::vector<CQVGUID> exports;
        std::vector<CQVGUID> opened;
        CQVGUID handedOut;
        ByteReader reader(input);
        for (size_t count = 0; count < kMaxCommands && reader.Remaining() >= 3; ++count)
        {
            const auto command = static_cast<BubbleCommand>(reader.I8());
            const ByteSpan data = reader.Bytes(std::min<size_t>(reader.U16(), reader.Remaining()));
            if (command == kUpload)
            {
                if (!streams.empty())
                    streams.back()->socket.Send(data);
                continue;
            }
            if (command == Link) // it has no reply, and ends a connection that has said anything before
            {
                client->Send(command, CQVBuffer(data));
                client->socket.WaitForData(1, kQuietMs);
                break;
            }
            const bool namesDisk =
                command == ExportStreams || command == ExportRequest; // it must not choose one of the machine's
            const CQVBuffer withGUID = NameHandedOut(data, handedOut);
            const std::optional<Reply> reply = Call(*client, command, namesDisk ? Pack(Pack("DEFAULT"), withGUID) : withGUID);
            if (!reply)
                break;
            if (reply->status != Status::Done || reply->data.GetSize() < CQVGUID::kStoredSize)
                continue;
            handedOut = reply->GUID();
            if (namesDisk || command == ExportImageV2)
                exports.push_back(handedOut);
            if (OpensStream(command))
            {
                opened.push_back(handedOut);
                streams.push_back(Attach(*client, *reply));
                streams.back()->socket.WaitForData(1, kQuietMs);
            }
        }
        streams.clear();
        CleanUp(*client, opened, exports);
    }

private:
    static bool OpensStream(BubbleCommand command)
    {
        constexpr std::array kOpeners{StartLiveStream, StartRecordedStream, StartRecordedStreamSync, StartFileStream,
                                      StartSendStream};
        return std::ranges::find(kOpeners, command) != kOpeners.end();
    }

    static CQVBuffer NameHandedOut(ByteSpan data, CQVGUID handedOut)
    {
        CQVBuffer bytes(data);
        const CQVBuffer token = Pack(kHandedOut);
        const CQVBuffer real = Pack(handedOut);
        const std::string_view text = bytes.GetText();
        std::string named(text);
        for (size_t at = 0; (at = named.find(token.GetText(), at)) != std::string::npos; at += real.GetSize())
            named.replace(at, token.GetSize(), real.GetText());
        return CQVBuffer(AsBytes(named));
    }

    // Nothing of one input lasts into the next, that the server keeps.
    void CleanUp(Client& client, const std::vector<CQVGUID>& opened, const std::vector<CQVGUID>& exports) const
    {
        for (const CQVGUID guid : opened)
            std::ignore = Call(client, StopStream, Pack(guid));
        std::ignore = Call(client, Logout, {});
        const std::unique_ptr<Client> janitor = LogIn();
        for (const CQVGUID guid : exports)
            std::ignore = Call(*janitor, RemoveExport, Pack(guid));
        std::ignore = Call(*janitor, Logout, {});
    }

    // Nothing when the server has closed the connection.
    static std::optional<Reply> Call(Client& client, BubbleCommand command, const CQVBuffer& data)
    {
        client.Send(command, data);
        const bool answered = client.socket.WaitForData(TBubbleHeader::kSize, kPatienceMs);
        if (!answered && !client.socket.IsConnected())
            return std::nullopt;
        Require(answered, "every command is answered");
        return client.ReceiveReply();
    }
};

std::string Record(BubbleCommand command, std::string_view data)
{
    Require(data.size() <= UINT16_MAX, "a seed's command fits its length");
    CQVBuffer bytes;
    ByteWriter(bytes).I8(static_cast<int8_t>(command)).U16(data.size()).Text(data);
    return std::string(bytes.GetText());
}

std::string Command(BubbleCommand command, const auto&... fields)
{
    return Record(command, Pack(fields...).GetText());
}

std::string Upload(const CQVBubble& bubble)
{
    return Record(kUpload, FrameBubble(bubble, Client::kChannel));
}

Seeds NativeSeeds()
{
    const CQVBuffer style = Pack("Sans", 12, 5);
    const CQVBuffer mask = FullMask();
    return {Command(Login, ScrambleText("ann"), ScrambleText("wrong")) + Command(Rights) + Command(Version, 1, 2, 3),
            Command(StartLiveStream, kCamera, 2, 32) + Command(GetStreamState, kCamera) + Command(StopStream, kHandedOut) +
                Command(StopStream, kHandedOut),
            Command(StartRecordedStreamSync, kCamera, 1, kTill, kFirstBubble, 2, 32) + Command(Ping) +
                Command(StartRecordedStream, kCamera, kFirstBubble, 1, 0) + Command(StopStream, kHandedOut),
            Command(GetDate, kCamera, At(100), 1, -1) + Command(GetNext, kCamera, kFirstBubble, 2) +
                Command(GetPrev, kCamera, CQVGUID{4, 5}, 2) + Command(GetReference, kCamera, At(100), 1, 0),
            Command(GetDateWithString, kTill, At(0), 1, "tea") + Command(GetNextEvent, kCamera, At(0), mask, 10, 0) +
                Command(GetPrevEvent, kDetection, At(900), mask, 10, 0),
            Command(GetGraphEvents, kCamera, At(0), At(900), mask, "") + Command(GetGraphEvents, kTill, At(0), At(900), 0, "tea"),
            Command(ExportStreams, "name", At(0), At(400), 1, kCamera, kCamera) + Command(GetExportsList) +
                Command(GetExportsFiles, kHandedOut) + Command(RemoveExport, kHandedOut),
            Command(ExportRequest, "name", At(0), At(400), 1, kTill) + Command(GetExportDiskList),
            Command(ExportImage, kCamera, CQVGUID{4, 3}, 1, 9, kTill, style.GetText()),
            Command(PTZ, kSteeredCamera, 1, 250, -100, 0) + Command(CallPreset, kSteeredCamera, kPreset) +
                Command(CallGuardTour, kSteeredCamera, kTour) + Command(CallGuardTour, kCamera, kTour) + Command(Rights) +
                Command(ReferenceImage, kSteeredCamera),
            Command(Login, ScrambleText("bob"), ScrambleText("secret")) + Command(PTZ, kSteeredCamera, 1, 0, 0, 0) +
                Command(CallPreset, kSteeredCamera, kPreset) + Command(WriteIO, kVirtualInput, 0, 1, uint64_t{0}) +
                Command(ReadIO, kPoint) + Command(StartLiveStream, kCamera, 2, 32),
            Command(WriteIO, kVirtualInput, 0, 1, uint64_t{0}) + Command(ReadIO, kVirtualInput) + Command(ReadIO, kPoint) +
                Command(WriteIO, kAnalogInput, 1, 1, uint64_t{7}) + Command(ReadIO, kAnalogInput) +
                Command(WriteIO, kPoint, 0, 1, uint64_t{1}) + Command(GetStreamState, kSteeredCamera),
            Command(StartSendStream, kCamera) + Upload(MakeBubble<CQVBubbleLog>(50, [](auto& log) { log.SetLog(1, "up"); })) +
                Command(StartFileStream, CQVGUID{4, 1}),
            Command(StartLiveStream, kSteeredCamera, 0, 64) + Command(Logout) + Command(Rights) + Command(Link),
            // Each time field at both ends of its type.
            Command(GetDate, kCamera, uint64_t{0}, 1, -1) + Command(GetDate, kCamera, UINT64_MAX, 1, 1) +
                Command(GetDate, kCamera, UINT64_MAX, 1, -1) + Command(GetDate, kCamera, uint64_t{0}, 1, 1),
            Command(GetReference, kCamera, uint64_t{0}, -1, 0) + Command(GetReference, kCamera, UINT64_MAX, 1, 0) +
                Command(GetDateWithString, kTill, uint64_t{0}, -1, "tea") +
                Command(GetDateWithString, kTill, UINT64_MAX, 1, "tea"),
            Command(GetNextEvent, kCamera, UINT64_MAX, mask, 10, 0) + Command(GetPrevEvent, kCamera, uint64_t{0}, mask, 10, 0),
            Command(GetGraphEvents, kCamera, uint64_t{0}, UINT64_MAX, mask, "") +
                Command(GetGraphEvents, kCamera, UINT64_MAX, uint64_t{0}, mask, "") +
                Command(GetGraphEvents, kTill, uint64_t{0}, UINT64_MAX, 0, "tea"),
            Command(ExportStreams, "name", uint64_t{0}, UINT64_MAX, 1, kCamera, kCamera) +
                Command(ExportRequest, "name", UINT64_MAX - 1, UINT64_MAX, 1, kTill) + Command(GetExportsList)};
}

// The web server, and the RTSP server that also takes the web server's tunnels, of the site's camera.
class Servers : public Site
{
protected:
    Servers()
    {
        auto source = std::make_unique<CQVRTSPBubbleWrapper>();
        source->SetUserList(&users);
        source->AddCollector(GetCamera());
        m_rtsp.SetWrapper(std::move(source));
        m_web.AddCollector(GetCamera());
        m_web.SetRTSPServer(&m_rtsp);
        Require(m_rtsp.Start(rtspPort) && m_web.Start(webPort), "the servers start");
    }

    ~Servers() override
    {
        m_web.Stop();
        m_rtsp.Stop();
    }

    static void Connect(CQVSocket& client, uint16_t port)
    {
        Require(client.Create() && client.Connect(port, "127.0.0.1", kPatienceMs), "it still listens");
    }

    const uint16_t rtspPort = test::FreePort();
    const uint16_t webPort = test::FreePort();

private:
    CQVRTSPServer m_rtsp;
    CQVMyHTTPServer m_web{users, stores};
};

// An input is all that a client sends to the web server.
class WebRig : public Servers
{
public:
    void Run(ByteSpan input) const
    {
        constexpr int kMaxReads = 8;
        CQVSocket client;
        Connect(client, webPort);
        client.Send(input);
        CQVBuffer answer;
        for (int reads = 0; reads < kMaxReads && client.WaitForData(1, kQuietMs); ++reads)
            client.ReadAll(answer);
    }
};

// Separates the requests of an input, each of which is sent once the server has answered the one before. In a request,
// "{session}" stands for the last session id that the server gave, and "{nonce}" for its last Digest nonce.
constexpr std::string_view kTurn = "|~|";

// An input is a series of requests to the RTSP server on one connection, and interleaved packets among them. One that begins with
// "{tunnel}" goes to the web server instead, as a tunnel: a turn that begins with "{post}" goes as it stands to the POST
// connection, one that begins with "{post64}" goes there in Base64, and the others go to the GET connection, which carries every
// answer.
class RtspRig : public Servers
{
public:
    void Run(ByteSpan input) const
    {
        constexpr int kMaxTurns = 12;
        std::string_view rest = AsText(input);
        const bool tunnel = TakePrefix(rest, "{tunnel}");
        CQVSocket answering;
        std::unique_ptr<CQVSocket> post; // opened anew after the server has closed it, as a client would
        Connect(answering, tunnel ? webPort : rtspPort);
        std::string session;
        std::string nonce;
        for (int turn = 0; turn < kMaxTurns && !rest.empty() && answering.IsConnected(); ++turn)
        {
            const size_t end = std::min(rest.find(kTurn), rest.size());
            std::string_view piece = rest.substr(0, end);
            rest.remove_prefix(std::min(end + kTurn.size(), rest.size()));
            const bool encoded = tunnel && TakePrefix(piece, "{post64}");
            const bool posted = encoded || (tunnel && TakePrefix(piece, "{post}"));
            const std::string request = ReplaceAll(ReplaceAll(piece, "{session}", session), "{nonce}", nonce);
            if (posted && !(post && post->IsConnected()))
                Connect(*(post = std::make_unique<CQVSocket>()), webPort);
            if (posted)
                post->SendText((encoded ? Base64Encode(request) : request) + Base64Encode(kSync));
            else
                answering.SendText(tunnel ? request : request + std::string(kSync));
            const std::string answer = AwaitSync(answering, tunnel && !posted ? "\r\n\r\n" : "CSeq: sync\r\n");
            session = Between(answer, "\r\nSession: ", ";\r").value_or(session);
            nonce = Between(answer, "nonce=\"", "\"").value_or(nonce);
        }
    }

private:
    // A request that the server answers in order, after all that came before it, unless that was cut short.
    static constexpr std::string_view kSync = "OPTIONS * RTSP/1.0\r\nCSeq: sync\r\n\r\n";

    static bool TakePrefix(std::string_view& text, std::string_view prefix)
    {
        const bool found = text.starts_with(prefix);
        if (found)
            text.remove_prefix(prefix.size());
        return found;
    }

    // Everything until `end`, the end of the connection, or a short while when the request was cut short.
    static std::string AwaitSync(CQVSocket& client, std::string_view end)
    {
        constexpr uint32_t kCutShortMs = 100;
        std::string answer;
        CQVBuffer bytes;
        const CQVTimeout patience(kCutShortMs);
        while (answer.find(end) == std::string::npos && !patience.IsExpired() && client.WaitForData(1, kCutShortMs))
        {
            client.ReadAll(bytes);
            answer += bytes.GetText();
        }
        return answer;
    }

    static std::optional<std::string> Between(std::string_view text, std::string_view before, std::string_view enders)
    {
        const size_t start = text.rfind(before);
        if (start == std::string_view::npos)
            return std::nullopt;
        const std::string_view value = text.substr(start + before.size());
        return std::string(value.substr(0, value.find_first_of(enders)));
    }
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
            "GET /streams.cgi HTTP/1.1\r\n" + kDigestLine,
            Request("GET /image.cgi?guid=1-1&date=18446744073709551615 HTTP/1.1") +
                Request("GET /image.cgi?guid=1-1&date=18446744073709551616 HTTP/1.1") +
                Request("GET /image.cgi?guid=1-1&date=-1 HTTP/1.1") + Request("GET /image.cgi?guid=1-1&date=1 HTTP/1.1")};
}

Seeds RtspSeeds()
{
    const std::string url = " rtsp://h/stream?guid=1-1";
    const std::string describe = Request("DESCRIBE" + url + " RTSP/1.0", "Accept: application/sdp\r\n");
    const std::string session = "Session: {session}\r\n";
    const std::string tunnelHeaders = "x-sessioncookie: c\r\nAccept: application/x-rtsp-tunnelled\r\n";
    const auto turns = [](const std::vector<std::string>& requests) {
        std::string input;
        for (const std::string& request : requests)
            input += request + std::string(kTurn);
        return input;
    };
    const auto setUp = [&](const std::string& transport) {
        return turns({describe, Request("SETUP" + url + "&trackID=1 RTSP/1.0", "Transport: " + transport + "\r\n"),
                      Request("PLAY" + url + " RTSP/1.0", session),
                      Request("GET_PARAMETER" + url + " RTSP/1.0", session + "Content-Length: 2\r\n") + "ab",
                      Request("PAUSE" + url + " RTSP/1.0", session), Request("PLAY" + url + " RTSP/1.0", session),
                      Request("TEARDOWN" + url + " RTSP/1.0", session), Request("PLAY" + url + " RTSP/1.0", session)});
    };
    const std::string receiverReport = "$\x01\x00\x08\x81\xC9\x00\x01\x00\x00\x00\x07"s;
    const std::string digest = "Authorization: Digest username=\"ann\", realm=\"r\", nonce=\"{nonce}\", uri=\"/\", "
                               "response=\"0\"\r\n\r\n";
    return {Request("OPTIONS * RTSP/1.0") + Request("GET_PARAMETER" + url + " RTSP/1.0", "Content-Length: 2\r\n") + "ab",
            setUp("RTP/AVP/TCP;unicast;interleaved=0-1"),
            setUp("RTP/AVP;unicast;client_port=9-10"),
            turns({describe, Request("SETUP" + url + "&trackID=1 RTSP/1.0", "Transport: RTP/AVP/TCP;unicast\r\n"),
                   Request("PLAY" + url + " RTSP/1.0", session) + receiverReport, receiverReport,
                   Request("SETUP" + url + "&trackID=2 RTSP/1.0", session + "Transport: RTP/AVP/TCP;unicast\r\n")}),
            "{tunnel}" + turns({"GET /stream?guid=1-1 HTTP/1.0\r\n" + tunnelHeaders + "\r\n",
                                "{post}POST /stream?guid=1-1 HTTP/1.0\r\n" + tunnelHeaders +
                                    "Content-Type: application/x-rtsp-tunnelled\r\n\r\n" + Base64Encode(describe),
                                "{post64}" + Request("SETUP" + url + "&trackID=1 RTSP/1.0", "Transport: RTP/AVP/TCP;unicast\r\n"),
                                "{post64}" + Request("PLAY" + url + " RTSP/1.0", session),
                                "{post64}" + Request("TEARDOWN" + url + " RTSP/1.0", session), "{post}T1BUSU9O=U"}),
            turns({"DESCRIBE" + url + " RTSP/1.0\r\nCSeq: 1\r\n" + kDigestLine,
                   "DESCRIBE" + url + " RTSP/1.0\r\nCSeq: 2\r\n" + digest})};
}

} // namespace

std::vector<Target> GetServerTargets()
{
    return {{"native_commands", WithRig<NativeRig>, NativeSeeds},
            {"http_requests", WithRig<WebRig>, WebSeeds},
            {"rtsp_requests", WithRig<RtspRig>, RtspSeeds}};
}

} // namespace fuzz
