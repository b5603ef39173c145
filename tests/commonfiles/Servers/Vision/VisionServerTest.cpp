// A vision server on loopback, a thread for each connection: a client that never reads costs the others nothing,
// connections are bounded, the server stops while a client is stalled, and an engine's drawings lie over the images it sends.
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/IO/QVInputs.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleOSD.h"
#include "Network/QVLoginThrottle.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Servers/Vision/QVDataVector.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "System/Buffer/ByteIO.h"
#include "Video/QVBitmap.h"
#include "Video/QVJpeg.h"
#include "commonfiles/Network/ClosedLogins.h"
#include "commonfiles/Servers/RealTime/RealTimeRig.h"
#include "commonfiles/Servers/Vision/VisionFrame.h"
#include "platform/Clock.h"
#include "support/Bubbles/Bubbles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// A plain descriptor, so that the test decides when it reads.
class RawClient
{
public:
    explicit RawClient(uint16_t port, int receiveBuffer = 0) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Sends until the system takes no more.
    void Flood(const CQVBuffer& frame, int count)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        for (int i = 0; i < count; ++i)
        {
            if (::send(m_fd, frame.GetData(), frame.GetSize(), MSG_NOSIGNAL) <= 0)
                break;
        }
    }

    // Sends each frame whole, waiting for room as long as it takes.
    void Send(const CQVBuffer& frame, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            for (size_t sent = 0; sent < frame.GetSize();)
            {
                const ssize_t result = ::send(m_fd, frame.GetData() + sent, frame.GetSize() - sent, MSG_NOSIGNAL);
                ASSERT_GT(result, 0);
                sent += static_cast<size_t>(result);
            }
        }
    }

    // True once the server has closed: everything it sent is read, then the end.
    bool IsClosed()
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        uint8_t bytes[65536];
        for (;;)
        {
            const ssize_t count = ::recv(m_fd, bytes, sizeof bytes, 0);
            if (count <= 0)
                return true;
        }
    }

private:
    int m_fd;
};

class VisionServer : public RealTime
{
protected:
    VisionServer()
    {
        vision.SetStoreManager(&stores);
        vision.SetUsers(&users);
        EXPECT_TRUE(vision.Start(m_port));
    }
    ~VisionServer() override { vision.Stop(); }

    std::unique_ptr<CQVSocket> Connect() const
    {
        auto client = std::make_unique<CQVSocket>();
        EXPECT_TRUE(client->Create() && client->Connect(m_port, "127.0.0.1", 60'000));
        return client;
    }

    // The payload of the reply.
    static CQVBuffer Call(CQVSocket& client, uint32_t command, ByteSpan payload = {})
    {
        EXPECT_TRUE(client.Send(VisionFrame(command, payload)));
        return ReadReply(client);
    }

    static CQVBuffer ReadReply(CQVSocket& client)
    {
        const size_t head = CQVDataVector::kHeadSize;
        if (!client.WaitForData(head, 60'000))
            return {};
        std::array<uint8_t, CQVDataVector::kHeadSize> bytes{};
        std::ignore = client.Read(bytes, false);
        const size_t length = LoadInteger<uint32_t>(bytes.data() + 32);
        const size_t whole = length + 2 * CQVDataVector::kMarkerSize;
        EXPECT_TRUE(client.WaitForData(whole, 60'000));
        CQVBuffer frame(whole);
        std::ignore = client.Read({frame.GetData(), whole});
        return CQVBuffer(frame.GetSpan(head, length - 12));
    }

    size_t CountClients() const { return vision.GetClientInfos().size(); }

    // Connections whose reply waits its turn under the password rule.
    size_t CountHeld() const { return test::CountWaitingLogins(vision); }

    uint16_t m_port = test::FreePort();
    CQVVisionServeur vision;
};

CQVBuffer LoginPayload(std::string_view name, std::string_view password)
{
    CQVBuffer payload;
    ByteWriter(payload).U32(0).FixedText(name, 50).FixedText(password, 50);
    return payload;
}

TEST_F(VisionServer, AClientThatNeverReadsIsDroppedAndTheOthersGoOn)
{
    // The stalled reply's limit runs only when the test moves the clock, so that it cannot run out while the bystander makes its
    // calls, however slow the machine.
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const test::LogCapture log(LogLevel::Warning);
    const std::unique_ptr<CQVSocket> bystander = Connect();
    EXPECT_EQ(Call(*bystander, 1001, LoginPayload("ann", "secret")), CQVBuffer(std::array<uint8_t, 4>{1}));
    EXPECT_EQ(vision.GetClientInfos().at(0).user, "ann");

    // Fewer requests than the connection's ring holds, so that only the stalled send can end it, and more replies than the
    // system buffers for a client that reads nothing.
    RawClient stalled(m_port, 4096);
    stalled.Send(VisionFrame(1001, LoginPayload("ann", "secret")), 1);
    CQVBuffer invert;
    ByteWriter(invert).U32(512 * 1024).Zeros(512 * 1024);
    const CQVBuffer request = VisionFrame(1000, invert);
    stalled.Send(request, static_cast<int>(CQVSocket::kMaxReceiveRingSize / request.GetSize()) - 1);
    ASSERT_TRUE(test::WaitUntil([&] { return CountClients() == 2; }));

    // Each connection sends on its own thread: the bystander is answered while the stalled reply holds its connection, which
    // goes only once that reply has made no progress for 5 s.
    for (int call = 0; call < 100; ++call)
        ASSERT_EQ(Call(*bystander, 1013).GetSize(), 4u);
    EXPECT_FALSE(log.Contains("timed out")) << "the limit ran on another clock than the platform's";
    EXPECT_EQ(CountClients(), 2u);
    // The bystander keeps calling, so that it is never an idle session however far the clock goes.
    EXPECT_TRUE(test::WaitUntil([&] {
        clock.Advance(std::chrono::seconds(1));
        return Call(*bystander, 1013).GetSize() == 4u && CountClients() == 1;
    }));
    EXPECT_TRUE(log.Contains("timed out after 5000 ms"));
    EXPECT_FALSE(log.Contains("overflow"));
    EXPECT_TRUE(stalled.IsClosed());
    EXPECT_EQ(Call(*bystander, 1013).GetSize(), 4u);
}

// The server gathers its connections' byte counts from time to time, and what a connection sent after the last gathering when
// it ends: every byte that a client received is counted once.
TEST_F(VisionServer, AConnectionThatEndsIsCounted)
{
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<CQVSocket> client = Connect();
        ASSERT_EQ(Call(*client, 1001, LoginPayload("ann", "secret")), CQVBuffer(std::array<uint8_t, 4>{1}));
        CQVFlowStat received;
        client->TransferFlowStat(received);
        client.reset();
        ASSERT_TRUE(test::WaitUntil([&] { return CountClients() == 0; }));
        // A connection leaves the list before its threads have ended and its last bytes are counted.
        CQVFlowStat sent;
        EXPECT_TRUE(test::WaitUntil([&] {
            vision.TransferFlowStat(sent);
            return sent.GetCounts().sent >= received.GetCounts().received;
        }));
        EXPECT_EQ(sent.GetCounts().sent, received.GetCounts().received);
    }
    vision.Stop();
    CQVFlowStat after;
    vision.TransferFlowStat(after);
    EXPECT_EQ(after.GetCounts().sent, 0u) << "bytes counted twice";
}

// Wrong logins whose clients went before their answers still count, but they leave the queue: the right password then waits
// for the pace alone, not for their turns, which came to ten minutes.
TEST_F(VisionServer, AWrongLoginWhoseClientHasGoneGivesItsTurnBack)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    LoginThrottle().Clear();
    const CQVBuffer wrong = VisionFrame(1001, LoginPayload("ann", "wrong"));
    for (size_t i = 0; i < CQVLoginThrottle::kFreeFailures; ++i)
        EXPECT_EQ(Call(*Connect(), 1001, LoginPayload("ann", "wrong")).GetSize(), 4u) << "answered at once";
    ASSERT_TRUE(test::WaitUntil([&] { return CountClients() == 0; }));
    std::vector<std::unique_ptr<RawClient>> gone;
    for (size_t i = 1; i <= 25; ++i)
    {
        gone.push_back(std::make_unique<RawClient>(m_port));
        gone.back()->Send(wrong, 1);
        ASSERT_TRUE(test::WaitUntil([&] { return CountHeld() == i; }));
    }
    gone.clear();
    // A closed session may leave the list before its thread has given its turn back.
    ASSERT_TRUE(test::WaitUntil([&] { return CountClients() == 0 && LoginThrottle().CountPending("127.0.0.1") == 0; }));

    const std::unique_ptr<CQVSocket> client = Connect();
    ASSERT_TRUE(client->Send(VisionFrame(1001, LoginPayload("ann", "secret"))));
    ASSERT_TRUE(test::WaitUntil([&] { return CountHeld() == 1; }));
    clock.Advance(std::chrono::milliseconds(CQVLoginThrottle::kMostDelayMs));
    EXPECT_EQ(ReadReply(*client), CQVBuffer(std::array<uint8_t, 4>{1}));
    LoginThrottle().Clear();
}

TEST_F(VisionServer, ALargeFrameIsAnsweredWhole)
{
    const std::unique_ptr<CQVSocket> client = Connect();
    ASSERT_EQ(Call(*client, 1001, LoginPayload("ann", "secret")), CQVBuffer(std::array<uint8_t, 4>{1}));
    CQVBuffer invert;
    ByteWriter(invert).U32(500'000).Zeros(500'000);
    const CQVBuffer reply = Call(*client, 1000, invert);
    ASSERT_EQ(reply.GetSize(), 500'000u);
    EXPECT_EQ(reply[499'999], 0xFF);
}

TEST_F(VisionServer, StopsWhileAClientIsStalled)
{
    RawClient stalled(m_port, 4096);
    stalled.Flood(VisionFrame(1001, LoginPayload("ann", "secret")), 1);
    CQVBuffer invert;
    ByteWriter(invert).U32(512 * 1024).Zeros(512 * 1024);
    stalled.Flood(VisionFrame(1000, invert), 50);
    ASSERT_TRUE(test::WaitUntil([&] { return CountClients() == 1; }));
    vision.Stop();
    EXPECT_TRUE(stalled.IsClosed());
    EXPECT_TRUE(vision.Start(m_port = test::FreePort())) << "a stopped server starts again";
}

// An address holds no more than its cap of connections that have not logged in: a further one takes the place of the
// quietest. The clock stands still, so that no deadline ends one meanwhile.
TEST_F(VisionServer, TheConnectionBeyondTheCapOfOneAddressTakesThePlaceOfItsQuietest)
{
    const platform::TestClock clock(platform::TestClock::Mode::Frozen);
    std::vector<std::unique_ptr<RawClient>> held;
    for (size_t i = 0; i < TAdmissionLimits::kDefaultPerAddress; ++i)
    {
        held.push_back(std::make_unique<RawClient>(m_port));
        ASSERT_TRUE(test::WaitUntil([&] { return CountClients() == held.size(); }));
    }
    held.push_back(std::make_unique<RawClient>(m_port));
    EXPECT_TRUE(held.front()->IsClosed());
    EXPECT_TRUE(test::WaitUntil([&] { return CountClients() == TAdmissionLimits::kDefaultPerAddress; }));
    held.clear();
    ASSERT_TRUE(test::WaitUntil([&] { return CountClients() == 0; }));
    const std::unique_ptr<CQVSocket> client = Connect();
    EXPECT_EQ(Call(*client, 1013).GetSize(), 4u);
}

TEST_F(VisionServer, StopsDuringAnActivitySearch)
{
    constexpr CQVGUID kCamera{41, 41};
    constexpr CQVGUID kDetection{42, 42};
    RT_VIDEO_COLLECTOR_ACCESS camera;
    camera.SetStreamGUID(kCamera);
    camera.Attach(nullptr, std::make_shared<CQVBubbleDistributor>(), std::make_shared<CQVBubbleImageBuffer>());
    CQVBubbleFilterAnalyseDetection detection;
    detection.SetGUID(kDetection);
    detection.SetStream(kCamera);
    vision.AddCollector({CollectorKind::Video, kCamera, {}, "gate", {}, &camera});
    vision.AddCollector({CollectorKind::MotionDetection, kDetection, kCamera, "motion", {}, &detection});
    Register(CollectorKind::Video, &camera, kCamera);
    // Thousands of records without motion: the search reads until its budget ends, unless the server stops first.
    std::vector<CQVBubble> records;
    for (int index = 0; index < 5000; ++index)
        records.push_back(Thumbnail(index, false, 0));
    Record(records, kDetection);

    const std::unique_ptr<CQVSocket> client = Connect();
    EXPECT_EQ(Call(*client, 1001, LoginPayload("ann", "secret")), CQVBuffer(std::array<uint8_t, 4>{1}));
    CQVBuffer search;
    ByteWriter(search).U32(kCamera.Hash()).U64(At(0)).I32(1).I32(255).I32(0).Zeros(29).U8(1).Zeros(120);
    ASSERT_TRUE(client->Send(VisionFrame(1013, {})));
    ASSERT_TRUE(client->Send(VisionFrame(1007, search)));
    ASSERT_TRUE(client->WaitForData(CQVDataVector::kMinFrameSize + 4, 60'000)); // the search has begun
    vision.Stop();
    CQVBuffer rest;
    EXPECT_TRUE(test::WaitUntil([&] { return client->AppendAvailable(rest), !client->IsConnected(); }));
}

// A pulse input takes what it is written as a logic value: 0 for 0, and 1 for any other, which the list then shows, and the audit
// line says what was taken.
TEST_F(VisionServer, APulseInputHoldsZeroOrOne)
{
    constexpr CQVGUID kBell{53, 7}; // whose hash is not 0: the id 0 writes nothing
    CQVInputVirtual bell;
    bell.SetBistable(false);
    vision.AddCollector({CollectorKind::VirtualInput, kBell, {}, "bell", {}, &bell});
    users.FindByName("ann")->SetRights(kBell, TRights::All());
    const std::unique_ptr<CQVSocket> client = Connect();
    const auto write = [&](uint32_t id, int32_t value) {
        CQVBuffer request;
        ByteWriter(request).U32(3).Text("ann").U32(6).Text("secret").U32(id).I32(value);
        const CQVBuffer reply = Call(*client, 1026, request);
        return std::vector<uint8_t>(reply.GetData(), reply.GetData() + reply.GetSize());
    };
    const auto listed = [&](int32_t value) {
        CQVBuffer reply;
        ByteWriter(reply).I32(1).U32(4).U32(kBell.Hash()).U32(4).I32(value);
        return std::vector<uint8_t>(reply.GetData(), reply.GetData() + reply.GetSize());
    };
    for (const auto& [written, taken] : {std::pair{-1, 1}, {0, 0}, {5, 1}, {0, 0}, {INT32_MIN, 1}})
    {
        write(kBell.Hash(), written); // its list still holds the state of the last cycle
        EXPECT_EQ(bell.GetRawValue(), taken) << written;
        bell.ReadIn();
        EXPECT_EQ(write(0, 0), listed(taken)) << written;
        const std::vector<test::TestApp::Audit> audits = app.GetAudits();
        const auto lastWrite =
            std::ranges::find(audits.rbegin(), audits.rend(), AuditEvent::UserWriteIO, &test::TestApp::Audit::event);
        ASSERT_NE(lastWrite, audits.rend());
        EXPECT_EQ(lastWrite->numbers.back(), taken) << written;
    }
}

// The list names each point by its own name, and one that has none by its full name, as the registry gives it to every protocol.
TEST_F(VisionServer, ThePointListNamesEachPoint)
{
    constexpr CQVGUID kBell{53, 7};
    constexpr CQVGUID kDoor{53, 8};
    constexpr CQVGUID kGate{53, 9};
    CQVInputVirtual bell;
    CQVInputVirtual door;
    CQVInputVirtual gate;
    gate.SetName("gate");
    vision.AddCollector({CollectorKind::VirtualInput, kBell, {}, "input.'Automate'", {}, &bell});
    vision.AddCollector({CollectorKind::Point, kDoor, {}, "output.\"Porte\".'Entrée'", {}, &door});
    vision.AddCollector({CollectorKind::VirtualInput, kGate, {}, "input.\"gate\"", {}, &gate});
    for (const CQVGUID& guid : {kBell, kDoor, kGate})
        users.FindByName("ann")->SetRights(guid, TRights::All());
    const std::unique_ptr<CQVSocket> client = Connect();
    CQVBuffer request;
    ByteWriter(request).U32(3).Text("ann").U32(6).Text("secret");
    const CQVBuffer reply = Call(*client, 1025, request);
    ByteReader reader(reply);
    std::ignore = reader.Bytes(reader.U32()); // the ids
    const ByteSpan names = reader.Bytes(reader.U32());
    ASSERT_TRUE(reader.Ok());
    EXPECT_EQ(AsText(names), std::string_view("input.'Automate'\0output.\"Porte\".'Entrée'\0gate\0", 46));
}

// An analytics engine of the test's own: it publishes what the test gives it.
class DrawingEngine : public CQVBubbleFilterAnalyseBasic
{
public:
    AnalyseType GetType() const override { return AnalyseType::Motion; }
};

// A red rectangle over the left half of the picture.
CQVBubble LeftHalfInRed(int milliseconds)
{
    return MakeBubble<CQVBubbleOSD>(milliseconds, [](CQVBubbleOSD& bubble) {
        CQVGraphPrimitive rectangle;
        rectangle.SetRectangle(-1, -1, 0, 1, "ffff0000", "solid", 1);
        bubble.SetPrimitives({&rectangle, 1});
    });
}

// The share of the picture's pixels that are plainly red, from 0 to 1; -1 when it is no JPEG.
double RedShare(ByteSpan block)
{
    CQVJpeg jpeg;
    CQVBitmap picture;
    if (block.size() < 4 || !jpeg.Load(block.subspan(4)) || !jpeg.Decode(picture))
        return -1;
    size_t red = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
        {
            const TColor pixel = picture.GetPixel(x, y);
            red += ColorRed(pixel) > 200 && ColorGreen(pixel) < 60 && ColorBlue(pixel) < 60 ? 1 : 0;
        }
    return static_cast<double>(red) / (picture.GetWidth() * picture.GetHeight());
}

TEST_F(VisionServer, AnEnginesDrawingLiesOverLiveAndRecordedImages)
{
    constexpr CQVGUID kCamera{51, 51};
    constexpr CQVGUID kEngine{52, 52};
    const std::vector<CQVBubble> clip =
        test::ClipBubbles({.codec = test::ClipCodec::Mjpeg, .width = 64, .height = 48, .frames = 10, .source = "color=c=gray"});
    CQVVideoBasic stream;
    stream.SetConnected(true);
    RT_VIDEO_COLLECTOR_ACCESS camera;
    camera.SetStreamGUID(kCamera);
    camera.Attach(&stream, std::make_shared<CQVBubbleDistributor>(), std::make_shared<CQVBubbleImageBuffer>());
    camera.GetImageBuffer()->Add(clip.front());
    DrawingEngine engine;
    engine.SetGUID(kEngine);
    engine.SetStream(kCamera);
    vision.AddCollector({CollectorKind::Video, kCamera, {}, "gate", {}, &camera});
    vision.AddCollector({CollectorKind::EventAnalytics, kEngine, kCamera, "engine", {}, &engine});
    Record(clip, Register(CollectorKind::Video, &camera, kCamera));
    Record({LeftHalfInRed(200)}, kEngine);

    const std::unique_ptr<CQVSocket> client = Connect();
    EXPECT_EQ(Call(*client, 1001, LoginPayload("ann", "secret")), CQVBuffer(std::array<uint8_t, 4>{1}));
    CQVBuffer live;
    ByteWriter(live).U32(kCamera.Hash());
    EXPECT_EQ(RedShare(Call(*client, 1004, live)), 0);
    engine.GetOutput(0)->Add(LeftHalfInRed(0));
    EXPECT_NEAR(RedShare(Call(*client, 1004, live)), 0.5, 0.1);

    // The drawing recorded at or before the image's time: none before 200 ms, the one of 200 ms after it.
    const auto recordedAt = [&](int milliseconds) {
        CQVBuffer request;
        ByteWriter(request).U32(kCamera.Hash()).Zeros(4).I32(0).U64(At(milliseconds)).Zeros(4).I32(1).Zeros(24).I32(255).I32(0);
        CQVBuffer reply = Call(*client, 1005, request);
        return RedShare(reply.GetSpan(0, reply.GetSize() - 8));
    };
    EXPECT_EQ(recordedAt(0), 0);
    EXPECT_NEAR(recordedAt(300), 0.5, 0.1);
}

} // namespace
