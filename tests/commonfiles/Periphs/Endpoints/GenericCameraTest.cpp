/*
 * Runs a camera whose settings have gone through a saved device file against sources on this
 * machine: a test RTSP camera, ffmpeg, bare listeners and scripted replies. MakeSaveAndLoad builds
 * the camera and leaves it in m_camera; a test then starts it and judges it by the frames, the
 * log, the audits and the fault of its stream. The port has to be known before the camera is made,
 * because it is part of the saved settings. The log and the audits grow over a whole test, so a
 * test that repeats itself searches from a remembered position or waits for a different text.
 */
#include "EndpointTest.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Text/Format.h"
#include "support/Bubbles/Bubbles.h"
#include "support/NetworkNamespace.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"

#include <thread>

namespace
{

// Serves the pictures once, as multipart JPEG, to the first connection that asks for something: a camera that is away is
// knocked at, with a bare connection that asks nothing, before it is asked again.
class MjpegOnce
{
public:
    // The listener exists before the thread starts, so a camera may knock as soon as the
    // constructor has returned.
    MjpegOnce(uint16_t port, const test::Clip& clip) : m_listener(test::TcpListener::OnPort(port))
    {
        // The thread has its own copy of the clip, so the caller's may go first. The listener is
        // reached through this, which is why the destructor has to join.
        m_thread = std::thread([this, clip] {
            for (;;)
            {
                const test::TcpPeer peer = m_listener.Accept();
                // This is how the thread ends when the destructor interrupts a wait that no
                // request has ended.
                if (!peer.IsOpen())
                    return;
                // No header came, so this was only a knock. Answering it would spend the pictures
                // on a connection that nobody reads.
                if (peer.ReceiveHeader().empty())
                    continue;
                // The response gives no length for the whole, so the body runs until the
                // connection closes; only the parts carry a Content-Length.
                std::string body = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=next\r\n\r\n";
                for (const test::ClipFrame& frame : clip.frames)
                    body += Format("--next\r\nContent-Type: image/jpeg\r\nContent-Length: %zu\r\n\r\n", frame.bytes.size()) +
                            frame.bytes + "\r\n";
                peer.Send(body);
                return;
            }
        });
    }
    ~MjpegOnce()
    {
        // The interrupt has to come before the join: the thread may still be blocked in Accept,
        // and the join would then wait for ever.
        m_listener.Interrupt();
        m_thread.join();
    }

private:
    test::TcpListener m_listener;
    std::thread m_thread;
};

class GenericCamera : public EndpointTest
{
protected:
    using EndpointTest::EndpointTest;

    // The camera that runs is the one that comes back from the file.
    CQVVideoBasic& MakeSaveAndLoad(StreamProtocol protocol, std::string_view codec, uint16_t port,
                                   std::string_view address = "127.0.0.1")
    {
        // The file is needed only until LoadConfig has read it, so the folder may go when the
        // function returns.
        const test::TempDir folder;
        {
            // This list lives in a scope of its own and is gone before the file is loaded, so a
            // setting reaches the running camera only by way of the file.
            CQVListPeriphBasic devices(GetDeviceFactory());
            // The cast is to a reference, so a factory that made another type would end the test
            // with std::bad_cast instead of a null pointer.
            auto& camera =
                dynamic_cast<CQVPeriphHTTPRTSP&>(*devices.AddWithObjects(devices.CreateByType(CQVPeriphHTTPRTSP::kType), true));
            camera.SetAddress(address);
            camera.SetCredentials(true, "admin", "secret");
            camera.SetProtocol(1, protocol);
            camera.SetRequestUrl(1, "/live");
            camera.SetVideoPort(0, port);
            camera.GetVideoSettings(0).codec = codec;
            camera.ApplySettings();

            // The folder is new and holds no such file yet, so the result is dropped. The call is
            // here to give the tree its path, since Save takes none.
            CQVTVX tree;
            (void)tree.Load(folder.Path(), "devices.tvx");
            devices.SaveConfig(tree);
            EXPECT_TRUE(tree.Save());
        }
        CQVTVX tree;
        EXPECT_TRUE(tree.Load(folder.Path(), "devices.tvx"));
        // Some tests come here several times with the same m_devices and take the camera at index
        // 0 as the new one, so loading has to replace the list and not add to it. Treat m_camera
        // and the stream reference of an earlier call as stale afterwards.
        m_devices.LoadConfig(tree);
        m_camera = m_devices.GetAt(0);
        return *m_camera->GetVideoList(0)->GetHead();
    }

    // The end of the connection is noticed at once.
    void LoseTheSource(std::string_view logLine)
    {
        // A failed ASSERT leaves only this helper: the test goes on, with the failure recorded.
        // The audit is counted from the start of the test, so the helper suits only the first loss
        // in it.
        ASSERT_TRUE(WaitForLog(logLine));
        ASSERT_TRUE(WaitForAudits(AuditEvent::StreamDisconnected, 1));
    }

    // While the source was away the stream knocked at it every second, and asks again at the first answer.
    void ExpectItBack(BubbleCollector& frames)
    {
        // Get drains the distributor first, so what the old connection delivered up to now is in
        // this count and the five frames more have to be new.
        const size_t before = frames.Get().size();
        ASSERT_TRUE(test::WaitUntil([&] { return frames.Get().size() >= before + 5; })) << m_log.Text();
        EXPECT_TRUE(WaitForAudits(AuditEvent::StreamConnected, 2));
    }

    // A member of the derived fixture is destroyed before those of the base, so the camera goes
    // while the app, the log and the clock still stand.
    CQVListPeriphBasic m_devices{GetDeviceFactory()};
    // Borrowed from m_devices and null until MakeSaveAndLoad has run.
    CQVPeriphBasic* m_camera = nullptr;
};

// The source is an optional so that it can be destroyed in the middle of the test and built again
// while the camera keeps running.
TEST_F(GenericCamera, DeliversEveryRtspFrameAndComesBackAfterARestart)
{
    const uint16_t port = test::FreePort();
    // The port is fixed here and not chosen by the source, because the restarted source has to
    // come back on the port that the camera was saved with.
    const test::Arguments options{"--port", std::to_string(port), "--auth", "digest", "--fps", "50"};
    std::optional<test::RtspCamera> source(options);
    CQVVideoBasic& stream = MakeSaveAndLoad(StreamProtocol::Rtsp, kCodecH264, port);
    // The collector is there before the device starts, so that it can gather from the first frame
    // on.
    BubbleCollector frames(stream);
    m_camera->StartDevice();
    ASSERT_TRUE(frames.WaitFor(50)) << m_log.Text();

    // The clip is one loop of 50 frames, so the first 50 received have to decode to the same
    // pictures as the file. A frame lost, repeated or out of order would make the two differ.
    const std::vector<CQVBubble> loop(frames.Get().begin(), frames.Get().begin() + 50);
    EXPECT_TRUE(test::DecodeWithFfmpeg(test::JoinPayloads(loop), 320, 240, "h264") ==
                test::DecodeWithFfmpeg(test::ReadFile(source->ClipPath()), 320, 240, "h264"));
    EXPECT_EQ(loop[0].GetSourceGUID(), stream.GetGUID());
    EXPECT_EQ(source->CountRequests("DESCRIBE /live"), 1);
    EXPECT_EQ(stream.GetOfferedCodec(), kCodecH264);

    source.reset();
    LoseTheSource("rtsp session ended");
    source.emplace(options);
    ExpectItBack(frames);
}

TEST_F(GenericCamera, DeliversEveryMjpegFrameAndComesBackAfterARestart)
{
    test::ClipOptions options;
    options.codec = test::ClipCodec::Mjpeg;
    options.frames = 100;
    const test::Clip clip = test::MakeClip(options);
    const test::TempDir folder;
    test::WriteFile(folder.Path("clip"), clip.Stream());

    // As fast as it can, and chunked.
    const uint16_t port = test::FreePort();
    // "-c copy" passes the JPEG pictures on unchanged, which is what lets the test compare bytes
    // below. "-listen 1" makes ffmpeg the server, for a single client.
    const test::Arguments server{"ffmpeg",
                                 "-f",
                                 "mjpeg",
                                 "-i",
                                 folder.Path("clip"),
                                 "-c",
                                 "copy",
                                 "-f",
                                 "mpjpeg",
                                 "-listen",
                                 "1",
                                 Format("http://127.0.0.1:%d/live", port)};
    std::optional<test::Child> source(server);
    // Ffmpeg needs a moment before it listens, and a camera started sooner would have its first
    // attempt refused.
    ASSERT_TRUE(test::WaitForListener(port));
    BubbleCollector frames(MakeSaveAndLoad(StreamProtocol::Http, kCodecMJPEG, port));
    m_camera->StartDevice();
    ASSERT_TRUE(frames.WaitFor(100)) << m_log.Text();
    EXPECT_TRUE(test::JoinPayloads(frames.Get()) == clip.Stream());
    EXPECT_EQ(frames.Get().size(), 100u);

    // Nothing has to be killed here: ffmpeg ends the connection itself once the clip is through.
    // The reset below then makes sure that the port is free for MjpegOnce.
    LoseTheSource("connection closed by the device");
    source.reset();
    const MjpegOnce again(port, clip);
    ExpectItBack(frames);
}

TEST_F(GenericCamera, TheDefaultAddressDoesNotReachThisMachine)
{
    const test::TcpListener local;
    for (const auto& [protocol, line] :
         {std::pair{StreamProtocol::Rtsp, "no rtsp session"}, {StreamProtocol::Http, "no connection"}})
    {
        const CQVVideoBasic& stream = MakeSaveAndLoad(protocol, kCodecMJPEG, local.Port(), "000.000.000.000");
        m_camera->StartDevice();
        // The two protocols log different lines, so the second round cannot be satisfied by what
        // the first one left in the log.
        ASSERT_TRUE(WaitForLog(line));
        EXPECT_FALSE(stream.IsConnected());
    }
}

// Plays one connection by hand, on a thread of its own: each reply goes out once the request before it has come.
class ScriptedPeer
{
public:
    explicit ScriptedPeer(std::vector<std::string> replies)
        : m_thread([this, replies = std::move(replies)] {
              m_connection = m_listener.Accept();
              // An empty header means that the camera has gone, and the rest of the script is
              // dropped.
              for (const std::string& reply : replies)
                  if (m_connection.ReceiveHeader().empty() || !m_connection.Send(reply))
                      return;
          })
    {
    }

    uint16_t Port() const { return m_listener.Port(); }

private:
    test::TcpListener m_listener;
    // A member and not a local of the thread, so the connection stays open after the last reply
    // and the camera meets a silent peer, not a closed one.
    test::TcpPeer m_connection;
    // Declared last: the listener and the connection exist before the thread starts, and the join
    // on destruction comes before they go. That join waits for the script, which first needs a
    // connection.
    std::jthread m_thread;
};

TEST_F(GenericCamera, EachFailedAttemptSaysWhyAndWaitsForTheNext)
{
    // The empty line that ends a header is left out on purpose: a case adds either "\r\n" alone or
    // a Content-Length and a body.
    const std::string rtspOk = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
    const std::string audioOnly = "v=0\r\nm=audio 0 RTP/AVP 0\r\na=control:track1\r\n";
    const std::string noVideo = rtspOk + "Content-Length: " + std::to_string(audioOnly.size()) + "\r\n\r\n" + audioOnly;
    const std::string refusal = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
    // Payload type 96 has no fixed meaning, so the rtpmap line alone tells the codec. Type 0 in
    // the audio description above needs no such line.
    const std::string hevc = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\na=control:track1\r\n";
    const std::string hevcOnly = rtspOk + "Content-Length: " + std::to_string(hevc.size()) + "\r\n\r\n" + hevc;
    const std::string h264 = "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n";
    const std::string h264Only = rtspOk + "Content-Length: " + std::to_string(h264.size()) + "\r\n\r\n" + h264;

    struct Case
    {
        const char* peer;
        StreamProtocol protocol;
        // Called when the turn of its case comes, not when the table is built, since the cases
        // share the optionals below and fill them one at a time.
        std::function<uint16_t()> start; // gives the port
        TLinkFault expected;
        const char* why; // as the log gives it beside the fault; none where the stream's own time-out ends the attempt
    };
    // Only a camera that never described its stream may have been given a wrong address, login or path.
    const char* const unreached = "no rtsp session, check the address, the login and the path";
    std::optional<test::RtspCamera> camera;
    std::optional<ScriptedPeer> script;
    std::optional<test::TcpListener> silent;
    std::optional<test::TcpPeer> plug;
    const auto closedPort = [] { return test::FreePort(); };
    // The replies are copied into the returned function, because the parameter is gone by the time
    // it is called. The script itself is only referred to and lives as long as the test.
    const auto scripted = [&](std::vector<std::string> replies) {
        return [&, replies] { return script.emplace(replies).Port(); };
    };
    // Nobody accepts, but the system completes the connection from the listener's queue. The
    // attempt therefore gets through and times out waiting for a reply, unlike with the full queue
    // below.
    const auto silentPeer = [&] { return silent.emplace().Port(); };
    // The listener's queue is full, so the connection is never answered.
    const auto fullQueue = [&] {
        silent.emplace(0);
        // With a backlog of 0 Linux still queues one connection, and this one takes that place. It
        // has to stay open for as long as the case runs.
        plug.emplace(test::TcpPeer::ConnectTo(silent->Port()));
        return silent->Port();
    };
    const Case cases[]{
        {"closed port", StreamProtocol::Rtsp, closedPort, {LinkFault::Refused}, unreached},
        {"closed port", StreamProtocol::Http, closedPort, {LinkFault::Refused}, "no connection"},
        {"wrong password",
         StreamProtocol::Rtsp,
         [&] {
             return camera.emplace(test::Arguments{"--auth", "digest", "--password", "other"}).Port();
         },
         {LinkFault::Unauthorized, "401 Unauthorized"},
         unreached},
        {"wrong password",
         StreamProtocol::Http,
         scripted({refusal}),
         {LinkFault::Unauthorized, "401 Unauthorized"},
         "http status 401"},
        {"unknown path",
         StreamProtocol::Rtsp,
         scripted({rtspOk + "\r\n", "RTSP/1.0 404 Not Found\r\nCSeq: 2\r\n\r\n"}),
         {LinkFault::Refusal, "404 Not Found"},
         unreached},
        {"audio only", StreamProtocol::Rtsp, scripted({rtspOk + "\r\n", noVideo}), {LinkFault::NoVideoTrack}, "no rtsp session"},
        {"refused set-up",
         StreamProtocol::Rtsp,
         scripted({rtspOk + "\r\n", h264Only, "RTSP/1.0 461 Unsupported Transport\r\nCSeq: 3\r\n\r\n"}),
         {LinkFault::Refusal, "461 Unsupported Transport"},
         "no rtsp session"},
        {"H.265 only",
         StreamProtocol::Rtsp,
         scripted({rtspOk + "\r\n", hevcOnly}),
         {LinkFault::UnsupportedCodec, "H.265"},
         "video codec H.265 is not supported"},
        {"no answer", StreamProtocol::Rtsp, silentPeer, {LinkFault::TimedOut}, nullptr},
        {"no answer", StreamProtocol::Http, silentPeer, {LinkFault::TimedOut}, nullptr},
        {"full queue", StreamProtocol::Rtsp, fullQueue, {LinkFault::TimedOut}, unreached},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.peer) + (test.protocol == StreamProtocol::Rtsp ? " over RTSP" : " over HTTP"));
        // Cases may end in the same words, so the search below starts here and cannot find the
        // line of an earlier case.
        const size_t logged = m_log.Text().size();
        const CQVVideoBasic& stream =
            MakeSaveAndLoad(test.protocol, test.protocol == StreamProtocol::Rtsp ? kCodecH264 : kCodecMJPEG, test.start());
        m_camera->StartDevice();
        // Each look that finds no match moves the clock by a second, so the time-outs pass without
        // the test sitting through them.
        EXPECT_TRUE(HurryUntil([&] { return stream.GetFault() == test.expected; }))
            << static_cast<int>(stream.GetFault().code) << " " << stream.GetFault().detail;
        EXPECT_TRUE(test::WaitUntil([&] { return stream.GetRetryDelay() > 0; }));
        EXPECT_FALSE(stream.IsConnected());
        const std::string said = test.why ? std::string(" (") + test.why + ")" : "";
        const std::string line = "receives nothing : " + std::string(GetLinkFaultName(test.expected.code));
        const std::string detail = test.expected.detail.empty() ? "" : " " + test.expected.detail;
        // For the wrong password over HTTP the line must go on with " 401 Unauthorized (http
        // status 401)". Where nothing answers, detail and reason are both empty and the tail has
        // no length; the last check then refuses a log that adds either after a space. That index
        // is at most the size of the text, where a const string gives a null character.
        EXPECT_TRUE(test::WaitUntil([&] {
            const std::string text = m_log.Text();
            const size_t at = text.find(line, logged);
            const std::string tail = detail + said;
            return at != std::string::npos && text.compare(at + line.size(), tail.size(), tail) == 0 &&
                   text[at + line.size() + tail.size()] != ' ';
        })) << m_log.Text().substr(logged);
        // What the camera offers, not what it was set to, also once the stream is stopped.
        const std::string offered = test.expected.code == LinkFault::UnsupportedCodec ? "H.265" : "";
        // The refused set-up expects an empty codec too, although its description names H264.
        EXPECT_EQ(stream.GetOfferedCodec(), offered);
        m_camera->StopDevice();
        EXPECT_EQ(stream.GetOfferedCodec(), offered);
        // Emptied after the stop, so that the next case starts with no source left over. Resetting
        // the script joins its thread.
        camera.reset();
        script.reset();
        plug.reset();
        silent.reset();
    }
}

TEST_F(GenericCamera, AnAddressThatNoRouteReachesIsNamedSo)
{
    // Without a network of its own the test ends here and passes: on a host with a default route
    // packets for this address would leave, and the attempt could time out instead.
    if (!test::InOwnNetwork())
        return;
    for (const StreamProtocol protocol : {StreamProtocol::Rtsp, StreamProtocol::Http})
    {
        const CQVVideoBasic& stream = MakeSaveAndLoad(protocol, kCodecMJPEG, 554, "10.9.9.9");
        m_camera->StartDevice();
        // The clock is not hurried, since a missing route fails the connect by itself without
        // waiting for a time-out.
        EXPECT_TRUE(test::WaitUntil([&] { return stream.GetFault().code == LinkFault::NoRoute; }));
        m_camera->StopDevice();
    }
}

// No time-out ever comes, so only the stop can end a wait.
class GenericCameraOutOfTime : public GenericCamera
{
protected:
    GenericCameraOutOfTime() : GenericCamera(platform::TestClock::Mode::Frozen) {}
};

TEST_F(GenericCameraOutOfTime, StopsWhileItIsConnecting)
{
    const test::TcpListener hole(0);
    // Fills the queue of the listener, so that the camera's connect stays pending. It has to live
    // through both rounds.
    const test::TcpPeer plug = test::TcpPeer::ConnectTo(hole.Port());
    for (const StreamProtocol protocol : {StreamProtocol::Rtsp, StreamProtocol::Http})
    {
        const size_t logged = m_log.Text().size();
        MakeSaveAndLoad(protocol, kCodecMJPEG, hole.Port());
        m_camera->StartDevice();
        // Without this wait the stop could come before the attempt has begun, and the test would
        // prove nothing about a pending connect.
        ASSERT_TRUE(test::WaitUntil([&] { return m_log.Text().find("connect to", logged) != std::string::npos; }));
        m_camera->StopDevice();
    }
    // Looks at the log of both rounds together: a connect ended by the stop must not be told as a
    // fault of the camera.
    EXPECT_FALSE(m_log.Contains("tcp connect to 127.0.0.1") || m_log.Contains("receives nothing")) << m_log.Text();
}

} // namespace
