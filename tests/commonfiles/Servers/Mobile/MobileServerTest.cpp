// A mobile server on loopback with a real store, stopped while it works: it must end every connection and wait for each.
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "Servers/Mobile/QVStatusInterface.h"
#include "System/Buffer/ByteIO.h"
#include "System/NativeText.h"
#include "System/Text/DateText.h"
#include "System/Text/PathText.h"
#include "commonfiles/Network/ClosedLogins.h"
#include "commonfiles/Servers/Mobile/MobileRequest.h"
#include "commonfiles/Servers/RealTime/RealTimeRig.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "support/Bitmaps.h"
#include "support/LogCapture.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

constexpr CQVGUID kCamera{31, 31};
constexpr CQVGUID kDetection{32, 32};

class MobileServer : public RealTime
{
protected:
    MobileServer()
    {
        m_camera.SetStreamGUID(kCamera);
        m_camera.Attach(nullptr, std::make_shared<CQVBubbleDistributor>(), std::make_shared<CQVBubbleImageBuffer>());
        Offer(CollectorKind::Video, &m_camera, kCamera);
        m_detection.SetGUID(kDetection);
        m_detection.SetStream(kCamera);
        Offer(CollectorKind::MotionDetection, &m_detection, kDetection);
        mobile.SetStoreManager(&stores);
        mobile.SetUsers(&users);
        mobile.SetExportManager(&exports);
        mobile.SetExportFolder(exports.GetPath());
        EXPECT_TRUE(mobile.Start(m_port));
    }

    ~MobileServer() override { mobile.Stop(); }

    void Offer(CollectorKind kind, CQVObject* object, CQVGUID guid)
    {
        mobile.AddCollector({kind, guid, {}, "source", {}, object});
        Register(kind, object, guid);
    }

    // Logged in, as ann by default, with session 1 open.
    std::unique_ptr<CQVSocket> Connect(std::string_view user = "ann") const
    {
        auto client = std::make_unique<CQVSocket>();
        EXPECT_TRUE(client->Create() && client->Connect(m_port, "127.0.0.1", 60'000));
        EXPECT_TRUE(client->Send(MobileRequest::LogIn(user, "secret")) &&
                    client->WaitForData(MobileRequest::kLogInAnswerSize, 60'000));
        CQVBuffer answer;
        EXPECT_TRUE(client->ReadAll(answer));
        return client;
    }

    static bool EndsAfterStop(CQVSocket& client)
    {
        CQVBuffer rest;
        return test::WaitUntil([&] { return client.AppendAvailable(rest), !client.IsConnected(); });
    }

    const uint16_t m_port = test::FreePort();
    CQVMobileServeur mobile;

private:
    RT_VIDEO_COLLECTOR_ACCESS m_camera;
    CQVBubbleFilterAnalyseDetection m_detection;
};

TEST_F(MobileServer, StopsDuringAMotionSearch)
{
    // Thousands of records without motion: a search forwards reads until its budget ends, unless the server stops first.
    std::vector<CQVBubble> records;
    for (int index = 0; index < 5000; ++index)
        records.push_back(Thumbnail(index, false, 0));
    Record(records, kDetection);
    const std::unique_ptr<CQVSocket> client = Connect();
    // Requests are answered in order: once the version is, the search has begun.
    ASSERT_TRUE(client->Send(MobileRequest(2).GetBytes()));
    MobileRequest search(23, true);
    search.Byte(1).Int32(static_cast<int32_t>(kCamera.Hash())).Int32(0).Byte(3).Int64(CQVTime(At(0)).GetLocalEpochMs());
    search.Int16(50).Int16(64).Int16(48).Int16(500).Int16(500).Int16(1).Byte(0);
    ASSERT_TRUE(client->Send(search.GetBytes()) && client->WaitForData(10, 60'000));
    mobile.Stop();
    EXPECT_TRUE(EndsAfterStop(*client));
    EXPECT_TRUE(mobile.Start(test::FreePort())) << "a stopped server starts again";
}

TEST_F(MobileServer, AWrongLoginWhoseClientHasGoneGivesItsTurnBack)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const auto sendLogin = [&](std::string_view password) {
        auto client = std::make_unique<CQVSocket>();
        EXPECT_TRUE(client->Create() && client->Connect(m_port, "127.0.0.1", 60'000) &&
                    client->Send(MobileRequest(0).Text("ann").Text(password).GetBytes()));
        return client;
    };
    const auto isAccepted = [](const std::unique_ptr<CQVSocket>& client) {
        constexpr size_t kAnswerSize = 8; // ending with the flag
        std::array<uint8_t, kAnswerSize> answer{};
        return client->WaitForData(kAnswerSize, 60'000) && client->Read(answer) == kAnswerSize && answer.back() != 0;
    };
    test::ExpectClosedLoginsToGiveTheirTurnsBack(
        mobile, "mobile", clock, [&] { return sendLogin("guess"); }, [&] { return sendLogin("secret"); }, isAccepted);
}

// Phones that lose coverage leave their sessions open without a word: a full listener of idle sessions makes room for a
// client once they have been idle for a while, and each ends at the idle limit.
TEST_F(MobileServer, IdleSessionsMakeRoomAndEnd)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    std::vector<std::unique_ptr<CQVSocket>> idle;
    for (size_t index = 0; index < TAdmissionLimits::kDefaultConnections; ++index)
        idle.push_back(Connect());
    const auto ended = [&] {
        return std::ranges::count_if(idle, [](const auto& client) {
            CQVBuffer rest;
            client->AppendAvailable(rest);
            return !client->IsConnected();
        });
    };
    ASSERT_EQ(ended(), 0);
    CQVSocket refused;
    ASSERT_TRUE(refused.Create() && refused.Connect(m_port, "127.0.0.1", 60'000));
    EXPECT_TRUE(EndsAfterStop(refused)) << "every session logged in and busy";

    clock.Advance(std::chrono::milliseconds(CQVAdmission::kIdleYieldMs));
    const std::unique_ptr<CQVSocket> rightful = Connect();
    EXPECT_TRUE(rightful->IsConnected());
    EXPECT_TRUE(test::WaitUntil([&] { return ended() == 1; })) << "an idle one made room";

    clock.Advance(std::chrono::milliseconds(CQVAdmission::kIdleSessionLimitMs - CQVAdmission::kIdleYieldMs));
    EXPECT_TRUE(test::WaitUntil([&] { return ended() == static_cast<std::ptrdiff_t>(idle.size()); }));
    EXPECT_TRUE(rightful->IsConnected()) << "idle for less than the limit";
}

// A text is UTF-8 of the server's Windows-1252: a name with "€", "œ" and "…" logs in, also from a client that echoes the form
// that took them for ISO-8859-1.
TEST_F(MobileServer, ALoginNameIsWindows1252)
{
    CQVUserRights& user = *users.AddNew();
    user.SetName("Zoé 5 € œ…");
    user.SetPassword("secret");
    const auto isAccepted = [&](std::string_view name) {
        CQVSocket client;
        std::array<uint8_t, 8> answer{}; // ending with the flag
        return client.Create() && client.Connect(m_port, "127.0.0.1", 60'000) &&
               client.Send(MobileRequest(0).Text(name).Text("secret").GetBytes()) && client.WaitForData(answer.size(), 60'000) &&
               client.Read(answer) == answer.size() && answer.back() != 0;
    };
    EXPECT_TRUE(isAccepted("Zo\xC3\xA9 5 \xE2\x82\xAC \xC5\x93\xE2\x80\xA6"));
    EXPECT_TRUE(isAccepted("Zo\xC3\xA9 5 \xC2\x80 \xC2\x9C\xC2\x85"));
    EXPECT_FALSE(isAccepted("Zo\xC3\xA9 5 ? ??"));
}

TEST_F(MobileServer, AnswersTheStatusFromItsSourceAndClosesWithoutOne)
{
    // Without a source the connection ends, and nothing of a reply was sent.
    const std::unique_ptr<CQVSocket> refused = Connect();
    ASSERT_TRUE(refused->Send(MobileRequest(41).Byte(0).GetBytes()));
    CQVBuffer rest;
    ASSERT_TRUE(test::WaitUntil([&] { return refused->AppendAvailable(rest), !refused->IsConnected(); }));
    refused->AppendAvailable(rest);
    EXPECT_EQ(rest.GetSize(), 0u);

    struct Source : CQVStatusInterface
    {
        TStatus GetStatus(int request) const override
        {
            asked.push_back(request);
            return {{true, false, false, true}, 7, {1, -2, 3, 1LL << 40, 5}};
        }
        mutable std::vector<int> asked;
    } source;
    mobile.SetStatusSource(&source);
    const std::unique_ptr<CQVSocket> client = Connect();
    CQVBuffer requests(MobileRequest(41).Byte(0xFF).GetBytes());
    requests.Append(MobileRequest(41).Byte(1).GetBytes()); // a byte that is no flag
    ASSERT_TRUE(client->Send(requests) && client->WaitForData(2 * 52, 60'000));
    CQVBuffer reply;
    ASSERT_TRUE(client->ReadAll(reply));
    CQVBuffer expected;
    for (int count = 0; count < 2; ++count)
    {
        ByteWriter(expected, std::endian::big).Text("ozku").U8(2).U8(0).U8(41).U8(0xFF).U8(0).U8(0).U8(0xFF).U8(7);
        ByteWriter(expected, std::endian::big).I64(1).I64(-2).I64(3).I64(1LL << 40).I64(5);
    }
    EXPECT_EQ(std::string(reply.begin(), reply.end()), std::string(expected.begin(), expected.end()));
    EXPECT_THAT(source.asked, testing::ElementsAre(1, -1));
    mobile.SetStatusSource(nullptr);
}

// With no connection left the server's thread sleeps: the end of one must still wake it to count its bytes and destroy it. The
// listener lists a connection just after starting it, which may have answered by then. A connection leaves the list before it
// is destroyed, and its last bytes are counted as it is.
TEST_F(MobileServer, AConnectionThatEndsIsCountedAndDestroyed)
{
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<CQVSocket> client = Connect();
        ASSERT_TRUE(test::WaitUntil([&] { return mobile.GetClientInfos().size() == 1; }));
        client.reset();
        ASSERT_TRUE(test::WaitUntil([&] { return mobile.GetClientInfos().empty(); }));
        CQVFlowStat total;
        EXPECT_TRUE(test::WaitUntil([&] {
            mobile.TransferFlowStat(total);
            return total.GetCounts().sent >= 20u;
        }));
        EXPECT_EQ(total.GetCounts().sent, 20u) << "the login's and the session's answers";
    }
}

// The first chunk of a download by name, empty when it is refused.
CQVBuffer Download(CQVSocket& client, std::string_view name)
{
    constexpr size_t kHeader = 11; // magic, version, type, session, code
    EXPECT_TRUE(client.Send(MobileRequest(38, true).Text(name).GetBytes()) && client.WaitForData(kHeader + 4, 60'000));
    std::array<uint8_t, kHeader + 4> head{};
    std::ignore = client.Read(head);
    const size_t size = LoadInteger<uint32_t>(head.data() + kHeader, std::endian::big);
    EXPECT_TRUE(client.WaitForData(size + 1, 60'000));
    CQVBuffer chunk(size + 1);
    std::ignore = client.Read({chunk.GetData(), size + 1});
    chunk.Resize(size);
    return chunk;
}

// The time of the recorded picture that function 23 answers, as it was recorded, or nothing when it answers none.
std::optional<int64_t> RecordedImageTime(CQVSocket& client, uint8_t mode, int64_t time)
{
    MobileRequest request(23, true);
    request.Byte(0).Int32(static_cast<int32_t>(kCamera.Hash())).Int32(0).Byte(mode).Int64(time);
    request.Int16(50).Int16(64).Int16(48).Int16(500).Int16(500).Int16(1).Byte(0);
    constexpr size_t kHeader = 11;
    std::array<uint8_t, kHeader + 1> head{};
    EXPECT_TRUE(client.Send(request.GetBytes()) && client.WaitForData(head.size(), 60'000));
    std::ignore = client.Read(head);
    if (head.back() != 1)
        return std::nullopt;
    std::array<uint8_t, 26> fields{}; // codec, id, time, size, tile count, place, length
    EXPECT_TRUE(client.WaitForData(fields.size(), 60'000));
    std::ignore = client.Read(fields);
    const size_t size = LoadInteger<uint32_t>(fields.data() + 22, std::endian::big);
    CQVBuffer jpeg(size);
    EXPECT_TRUE(client.WaitForData(size, 60'000));
    std::ignore = client.Read({jpeg.GetData(), size});
    return LoadInteger<int64_t>(fields.data() + 5, std::endian::big);
}

// In New York the autumn change repeats 01:00 to 01:59, and the protocol speaks local time. Stepping from picture to picture,
// forwards or backwards, goes through both passes of that hour once, in the order of the recording.
TEST_F(MobileServer, NextAndPreviousGoThroughBothPassesOfTheRepeatedHour)
{
    setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    tzset();
    constexpr uint64_t kChange = UnixMsToFileTime(1'730'613'600'000); // 2024-11-03 06:00 UTC: 02:00 EDT becomes 01:00 EST
    std::vector<CQVBubble> frames;
    std::vector<int64_t> recorded;
    for (int quarter = -6; quarter <= 6; ++quarter)
    {
        const uint64_t time = ShiftClamped(kChange, int64_t{quarter} * 15 * 60 * 10'000'000);
        CQVBubble frame = test::JpegBubble(64, 48);
        frame.SetTimes(time, UtcToLocalFileTime(time));
        frame.SetKeyFrame(true);
        frames.push_back(frame);
        recorded.push_back(CQVTime(time).GetLocalEpochMs());
    }
    Record(frames, kCamera);
    const std::unique_ptr<CQVSocket> client = Connect();

    const auto step = [&](uint8_t start, uint8_t mode, int64_t from) {
        std::vector<int64_t> times;
        for (auto time = RecordedImageTime(*client, start, from); time && times.size() <= 2 * frames.size();
             time = RecordedImageTime(*client, mode, *time))
            times.push_back(*time);
        return times;
    };
    EXPECT_EQ(step(5, 1, recorded.front() - 1), recorded);
    EXPECT_EQ(step(7, 2, recorded.back() + 1), std::vector<int64_t>(recorded.rbegin(), recorded.rend()));
    unsetenv("TZ");
    tzset();
}

CQVBuffer Receive(CQVSocket& client, size_t size)
{
    CQVBuffer bytes(size);
    EXPECT_TRUE(client.WaitForData(size, 60'000));
    std::ignore = client.Read({bytes.GetData(), size});
    return bytes;
}

// Reads the reply of a video export's 35 or 36: the header, the time and the tiles.
void SkipFrameReply(CQVSocket& client)
{
    const size_t tiles = Receive(client, 11 + 8 + 1).GetData()[19];
    for (size_t tile = 0; tile < tiles; ++tile)
        Receive(client, LoadInteger<uint32_t>(Receive(client, 8).GetData() + 4, std::endian::big));
}

// The reply of a video export's 35 or 36: the frame's time and its tiles.
std::pair<int64_t, std::vector<std::string>> ReadFrameReply(CQVSocket& client)
{
    const CQVBuffer head = Receive(client, 11 + 8 + 1);
    std::vector<std::string> tiles(head.GetData()[19]);
    for (std::string& tile : tiles)
        tile = Receive(client, LoadInteger<uint32_t>(Receive(client, 8).GetData() + 4, std::endian::big)).GetText();
    return {LoadInteger<int64_t>(head.GetData() + 11, std::endian::big), tiles};
}

// A video export goes past the recorded pictures that do not decode, the first one too, to the end of the recording, and
// says how many it left out.
TEST_F(MobileServer, AVideoExportLeavesOutWhatDoesNotDecodeAndGoesOnToTheEnd)
{
    const std::string good = test::MakeJpeg(64, 48);
    std::string wrongSize = good;
    wrongSize[wrongSize.find("\xFF\xC0") + 5] = 2; // a height of 560 and some
    const std::string pictures[]{
        good.substr(0, good.size() / 2), good, good, good.substr(0, good.size() - 40), wrongSize, good, "\xFF\xD8\xFF\xD9", good};
    std::vector<CQVBubble> frames;
    std::vector<int64_t> expected;
    for (const std::string& picture : pictures)
    {
        const int milliseconds = static_cast<int>(40 * frames.size());
        CQVBubbleJpeg frame;
        frame.Stamp(kCamera);
        frame.SetData(AsBytes(picture));
        frame.SetTimes(At(milliseconds), UtcToLocalFileTime(At(milliseconds)));
        frame.SetKeyFrame(true);
        frames.push_back(frame);
        if (picture == good)
            expected.push_back(CQVTime(At(milliseconds)).GetLocalEpochMs());
    }
    Record(frames, kCamera);
    const test::LogCapture log;
    const std::unique_ptr<CQVSocket> client = Connect();
    const int64_t start = CQVTime(At(0)).GetLocalEpochMs() - 1;
    ASSERT_TRUE(RecordedImageTime(*client, 5, start));

    std::vector<int64_t> exported;
    for (bool first = true;; first = false)
    {
        MobileRequest request(first ? 35 : 36, true);
        if (first)
            request.Int32(0).Int64(start).Int16(32).Int16(24);
        ASSERT_TRUE(client->Send(request.GetBytes()));
        const auto [time, tiles] = ReadFrameReply(*client);
        if (tiles.empty())
            break;
        exported.push_back(time);
        ASSERT_LE(exported.size(), frames.size());
    }
    EXPECT_EQ(exported, expected);
    ASSERT_TRUE(client->Send(MobileRequest(37, true).GetBytes()));
    Receive(*client, 11 + 2);
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("4 recorded pictures could not be decoded and were left out"); }))
        << log.Text();
}

// An export of MxPEG begins at a frame that sends every macroblock, so its first picture shows none that no frame sent.
TEST_F(MobileServer, AVideoExportOfMxPEGBeginsWithAWholePicture)
{
    const std::string whole = test::MakeJpeg(64, 48);
    // The second row of macroblocks alone, under the frame header of the whole picture: the top left macroblock is never sent.
    const std::string row = test::MakeJpeg(64, 16, "mandelbrot");
    const std::string partial = "\xFF\xD8" + whole.substr(whole.find("\xFF\xC0"), 19) + std::string("\xFF\xFE\x00\x10MXM", 7) +
                                std::string(9, '\0') + std::string{'\x0F', '\0'} + row.substr(row.find("\xFF\xDA"));
    std::vector<CQVBubble> frames;
    for (const std::string& picture : {whole, partial, partial, partial})
    {
        const int milliseconds = static_cast<int>(40 * frames.size());
        CQVBubbleMXPEG frame;
        frame.Stamp(kCamera);
        frame.SetFrame(AsBytes(picture));
        frame.SetTimes(At(milliseconds), UtcToLocalFileTime(At(milliseconds)));
        frames.push_back(frame);
    }
    EXPECT_TRUE(frames[0].IsKeyFrame());
    EXPECT_FALSE(frames[1].IsKeyFrame());
    Record(frames, kCamera);
    const std::unique_ptr<CQVSocket> client = Connect();
    ASSERT_TRUE(RecordedImageTime(*client, 5, CQVTime(At(0)).GetLocalEpochMs() - 1));

    MobileRequest request(35, true);
    request.Int32(0).Int64(CQVTime(At(100)).GetLocalEpochMs()).Int16(64).Int16(48);
    ASSERT_TRUE(client->Send(request.GetBytes()));
    const auto [time, tiles] = ReadFrameReply(*client);
    ASSERT_EQ(tiles.size(), 1u);
    // The top left macroblock, which only the whole frame sends, would be mid-grey.
    const auto distanceFromGrey = [](TColor color) {
        int most = 0;
        for (const int channel : {ColorRed(color), ColorGreen(color), ColorBlue(color)})
            most = std::max(most, std::abs(channel - 128));
        return most;
    };
    EXPECT_GT(distanceFromGrey(test::DecodeJpeg(whole).GetPixel(2, 2)), 40);
    EXPECT_GT(distanceFromGrey(test::DecodeJpeg(tiles[0]).GetPixel(2, 2)), 40);
}

// Two exports of one moment, from two connections at once, get a file each: the second is named with "_2", as a second image
// export is, and each is its maker's to download.
TEST_F(MobileServer, TwoVideoExportsOfOneMomentGetAFileEach)
{
    std::vector<CQVBubble> frames;
    for (const int milliseconds : {0, 40, 80})
    {
        CQVBubble frame = test::JpegBubble(64, 48);
        frame.SetTimes(At(milliseconds), UtcToLocalFileTime(At(milliseconds)));
        frame.SetKeyFrame(true);
        frames.push_back(frame);
    }
    Record(frames, kCamera);
    const int64_t start = CQVTime(At(0)).GetLocalEpochMs() - 1;
    std::array clients{Connect(), Connect()};
    for (const auto& client : clients)
        ASSERT_TRUE(RecordedImageTime(*client, 5, start)); // names the camera of the export
    for (const uint8_t step : {35, 36})
    {
        for (const auto& client : clients)
        {
            MobileRequest request(step, true);
            if (step == 35)
                request.Int32(0).Int64(start).Int16(32).Int16(24);
            ASSERT_TRUE(client->Send(request.GetBytes()));
            SkipFrameReply(*client);
        }
    }
    std::vector<std::string> names;
    for (const auto& client : clients)
    {
        ASSERT_TRUE(client->Send(MobileRequest(37, true).GetBytes()));
        const size_t size = LoadInteger<uint16_t>(Receive(*client, 11 + 2).GetData() + 11, std::endian::big);
        names.emplace_back(Receive(*client, size).GetText());
    }
    ASSERT_TRUE(names[0].ends_with("ms.avi")) << names[0];
    EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 4) + "_2.avi");
    const std::string first = JoinPath(exports.GetPath(), names[0]);
    const std::string second = JoinPath(exports.GetPath(), names[1]);
    EXPECT_FALSE(std::filesystem::equivalent(first, second));
    for (const std::string& name : names)
        EXPECT_FALSE(Download(*clients[0], name).IsEmpty()) << name;
}

// A video export of this server is known by its name: "<user> - <camera> - <time>.avi". The longest user or camera name that
// fits decides, and a name of another form is nobody's but the administrators'.
TEST_F(MobileServer, AVideoExportIsOpenToItsMakerAndToWhoMayExportItsCamera)
{
    for (const char* name : {"carl", "bob - x"})
        users.AddNew()->SetName(name);
    users.FindByName("bob")->SetRight(kCamera, Right::Exportation, false);
    constexpr std::string_view kTime = " - 2014_03_05_08h09m10s_011ms.avi";
    const std::vector<std::pair<std::string, std::string>> files{
        {"carl - source", "another user's export of a camera that bob may export"},
        {"carl - Lobby", "another user's export of no camera that bob knows"},
        {"bob - Lobby", "bob's own"},
        {"bob - x - Lobby", "the export of a user whose name begins with bob's"},
    };
    for (const auto& [stem, why] : files)
        ASSERT_TRUE(platform::WriteFileAtomically(ToNative(JoinPath(exports.GetPath(), stem + std::string(kTime))), why));
    ASSERT_TRUE(platform::WriteFileAtomically(ToNative(JoinPath(exports.GetPath(), "bob - Lobby.avi")), "no time"));

    const auto answers = [&](std::string_view user) {
        const std::unique_ptr<CQVSocket> client = Connect(user);
        std::vector<bool> opened;
        for (const auto& [stem, why] : files)
            opened.push_back(!Download(*client, stem + std::string(kTime)).IsEmpty());
        opened.push_back(!Download(*client, "bob - Lobby.avi").IsEmpty());
        return opened;
    };
    EXPECT_EQ(answers("bob"), (std::vector<bool>{false, false, true, false, false}));
    users.FindByName("bob")->SetRight(kCamera, Right::Exportation, true);
    EXPECT_EQ(answers("bob"), (std::vector<bool>{true, false, true, false, false}));
    users.FindByName("ann")->SetRoot(true);
    EXPECT_EQ(answers("ann"), (std::vector<bool>{true, true, true, true, true}));
}

// A camera stamps its frames as they come, a little off the beat: the period is the span's share, to the microsecond.
TEST(MobileExport, TheFramePeriodIsTheSpanOverTheIntervalsRoundedAndHeld)
{
    struct TCase
    {
        int frames;
        uint64_t spanUnits; // of 100 ns
        int64_t periodUs;
    };
    constexpr uint64_t kMs = 10000;
    for (const TCase& test : {TCase{25, 960 * kMs, 40'000}, TCase{31, 1000 * kMs, 33'333}, TCase{3601, 120'000 * kMs, 33'333},
                              TCase{11, 1005 * kMs - 4, 100'500}, TCase{11, 1005 * kMs - 60, 100'499}, TCase{4, 60 * kMs, 30'000},
                              TCase{2, 10000 * kMs, 1'000'000}, TCase{1, 0, 30'000}})
    {
        const CQVTime first(133'000'000'000'000'000);
        EXPECT_EQ(mobile::VideoExport::GetFramePeriodUs(first, CQVTime(first.GetFileTime() + test.spanUnits), test.frames),
                  test.periodUs)
            << test.frames << " frames over " << test.spanUnits << " units";
    }
    const CQVTime later(133'000'000'000'000'000);
    EXPECT_EQ(mobile::VideoExport::GetFramePeriodUs(later, CQVTime(later.GetFileTime() - 1), 3), 30'000) << "a span backwards";
}

} // namespace
