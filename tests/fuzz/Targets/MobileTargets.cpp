#include "Bubble/Filters/Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/IO/QVIOBasic.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "System/NativeText.h"
#include "commonfiles/Servers/RealTime/RealTimeRig.h"
#include "fuzz/Targets/Targets.h"
#include "platform/File.h"

namespace fuzz
{
namespace
{

constexpr CQVGUID kCamera{11, 11};
constexpr CQVGUID kDetection{12, 12};
constexpr CQVGUID kPoint{13, 13};
constexpr int32_t kSession = 1;
constexpr uint32_t kQuietMs = 3;
constexpr uint32_t kPatienceMs = test::kPatience.count();
constexpr std::string_view kExportFile = "picture.jpg";

// A recorded camera with its motion records, a point and a file in the export folder, served by a mobile server. The real-time
// rig brings the accounts, stores and exports.
class MobileRig : public RealTime
{
public:
    MobileRig()
    {
        const std::vector<CQVBubble> clip = test::ClipBubbles({.width = 64, .height = 48, .frames = 12});
        m_camera.SetStreamGUID(kCamera);
        m_camera.Attach(nullptr, std::make_shared<CQVBubbleDistributor>(), std::make_shared<CQVBubbleImageBuffer>());
        m_camera.GetDistributor()->Add(clip.front());
        m_camera.GetImageBuffer()->Add(clip.front());
        Record(clip, Offer(CollectorKind::Video, &m_camera, kCamera));
        m_detection.SetGUID(kDetection);
        m_detection.SetStream(kCamera);
        Record({Thumbnail(100, true, 0), Thumbnail(300, false, 99), Thumbnail(400, false, 0)},
               Offer(CollectorKind::MotionDetection, &m_detection, kDetection));
        m_point.SetValue(1);
        Offer(CollectorKind::VirtualInput, &m_point, kPoint);
        Require(platform::WriteFileAtomically(ToNative(JoinPath(exports.GetPath(), std::string(kExportFile))),
                                              std::string(20000, 'x')),
                "the export file");

        m_server.SetStoreManager(&stores);
        m_server.SetUsers(&users);
        m_server.SetExportManager(&exports);
        m_server.SetExportFolder(exports.GetPath());
        Require(m_server.Start(m_port), "the mobile server starts");
    }

    ~MobileRig() override { m_server.Stop(); }

    // After the rig's own login and session, the input goes as a client would send it; what comes back is read and dropped.
    void Run(ByteSpan input)
    {
        constexpr int kMaxReads = 64;
        CQVSocket client;
        Require(client.Create() && client.Connect(m_port, "127.0.0.1", kPatienceMs), "it still listens");
        client.Send(LogIn());
        Require(client.WaitForData(kLoginReplySize + kSessionReplySize, kPatienceMs), "the rig's login and session are answered");
        CQVBuffer answer;
        client.ReadAll(answer);
        ForEachPiece(input, [&](ByteSpan piece) { client.Send(piece); });
        for (int reads = 0; reads < kMaxReads && client.WaitForData(1, kQuietMs); ++reads)
            client.ReadAll(answer);
    }

private:
    static constexpr size_t kLoginReplySize = 8;
    static constexpr size_t kSessionReplySize = 12;

    void TestBody() override {}

    CQVGUID Offer(CollectorKind kind, CQVObject* object, CQVGUID guid)
    {
        m_server.AddCollector({kind, guid, kind == CollectorKind::MotionDetection ? kCamera : CQVGUID{}, "source", {}, object});
        return Register(kind, object, guid);
    }

    static CQVBuffer LogIn();

    const uint16_t m_port = test::FreePort();
    RT_VIDEO_COLLECTOR_ACCESS m_camera;
    CQVBubbleFilterAnalyseDetection m_detection;
    CQVInputVirtual m_point;
    CQVMobileServeur m_server;
};

// The fields of one request, big-endian.
class Request
{
public:
    explicit Request(uint8_t code, bool inSession = true)
    {
        Write().Text("ozku").U8(2).U8(inSession ? 1 : 0);
        if (inSession)
            Write().I32(kSession);
        Write().U8(code);
    }

    Request& Byte(uint8_t value) { return Write().U8(value), *this; }
    Request& Int16(int16_t value) { return Write().I16(value), *this; }
    Request& Int32(int32_t value) { return Write().I32(value), *this; }
    Request& Int64(int64_t value) { return Write().I64(value), *this; }
    Request& Text(std::string_view text) { return Write().U16(static_cast<uint16_t>(text.size())).Text(text), *this; }
    Request& Zeros(size_t count) { return m_bytes.Append(std::vector<uint8_t>(count, 0)), *this; }

    operator std::string() const { return std::string(m_bytes.GetText()); }

private:
    ByteWriter Write() { return ByteWriter(m_bytes, std::endian::big); }

    CQVBuffer m_bytes;
};

CQVBuffer MobileRig::LogIn()
{
    const std::string bytes =
        std::string(Request(0, false).Text("ann").Text("secret")) + std::string(Request(3, false).Byte(0).Int32(kSession));
    return CQVBuffer(AsBytes(bytes));
}

int64_t LocalMs(int milliseconds)
{
    return CQVTime(At(milliseconds)).GetLocalEpochMs();
}

const int32_t kCameraId = static_cast<int32_t>(kCamera.Hash());
const int32_t kPointId = static_cast<int32_t>(kPoint.Hash());

std::string Image(uint8_t code, uint8_t codec, uint8_t mode, int64_t time)
{
    Request request(code);
    request.Byte(codec).Int32(kCameraId).Int32(0).Byte(mode).Int64(time).Int16(50).Int16(64).Int16(48);
    return request.Int16(500).Int16(500).Int16(2).Byte(1);
}

std::string Push(uint8_t source, uint8_t codec, uint8_t mode, int16_t zoom)
{
    Request request(24, false);
    request.Byte(source).Byte(codec).Int32(kCameraId).Byte(mode).Int16(50).Int16(64).Int16(48);
    return request.Int16(500).Int16(500).Int16(zoom).Byte(1);
}

constexpr int64_t kEarliest = INT64_MIN;
constexpr int64_t kLatest = INT64_MAX;

// Every mode of an image request, at the earliest and the latest time.
std::string ExtremeImages(uint8_t code)
{
    std::string requests;
    for (const int64_t time : {kEarliest, kLatest, kEarliest + 1, kLatest - 1})
    {
        for (uint8_t mode = 1; mode <= (code == 23 ? 9 : 7); ++mode)
            requests += Image(code, 1, mode, time);
    }
    return requests;
}

Seeds MobileSeeds()
{
    using R = Request;
    const auto join = [](std::initializer_list<std::string> requests) {
        std::string input;
        for (const std::string& request : requests)
            input += request;
        return input;
    };
    Seeds seeds{join({R(2, false), R(5, false).Int32(7), R(8, false), R(41, false).Byte(0xFF), R(4, false), R(42, false)}),
                join({R(0, false).Text("bob").Text("wrong"), R(3, false).Byte(0).Int32(2), R(3, false).Byte(1).Int32(2)}),
                join({Image(22, 1, 0, 0), Image(23, 0, 0, 0), Image(23, 1, 5, LocalMs(100)), Image(22, 1, 2, LocalMs(300)),
                      Image(23, 1, 8, LocalMs(300))}),
                join({Image(23, 1, 3, LocalMs(0)), Image(22, 0, 4, LocalMs(900)),
                      R(34).Zeros(12).Int64(LocalMs(0)).Int64(LocalMs(400)).Int16(4).Zeros(4), Image(23, 1, 6, 2)}),
                join({R(33).Zeros(149).Byte(1), R(32).Int32(kCameraId).Int64(LocalMs(0)).Int64(LocalMs(900))}),
                join({Image(23, 1, 5, LocalMs(0)), R(35).Int32(0).Int64(LocalMs(0)).Int16(64).Int16(48), R(36), R(36), R(37)}),
                join({R(38).Text(kExportFile), R(39), R(39), R(39), R(40).Int32(kCameraId).Int64(LocalMs(200))}),
                join({R(10, false).Int32(kCameraId).Int32(1).Int32(250).Int32(-100).Int32(0), R(43).Int32(kPointId),
                      R(44).Int32(kPointId).Byte(0).Int64(0)}),
                join({Push(0, 1, 1, 2), R(2, false), Push(2, 0, 1, 1), Push(0, 0, 0, 1)})};
    // Each time field at both ends of its type, where a shift or a conversion would wrap.
    seeds.push_back(ExtremeImages(22));
    seeds.push_back(ExtremeImages(23));
    seeds.push_back(
        join({R(32).Int32(kCameraId).Int64(kEarliest).Int64(kLatest), R(32).Int32(kCameraId).Int64(kLatest).Int64(kEarliest)}));
    seeds.push_back(join({R(34).Zeros(12).Int64(kEarliest).Int64(kLatest).Int16(4).Zeros(4), Image(23, 1, 6, 3),
                          R(34).Zeros(12).Int64(kLatest).Int64(kEarliest).Int16(4).Zeros(4), Image(23, 1, 6, 1)}));
    seeds.push_back(join({Image(23, 1, 5, 0), R(35).Int32(0).Int64(kLatest).Int16(64).Int16(48), R(36), R(37),
                          R(35).Int32(0).Int64(kEarliest).Int16(64).Int16(48), R(36), R(37)}));
    seeds.push_back(join({R(40).Int32(kCameraId).Int64(kLatest), R(40).Int32(kCameraId).Int64(kEarliest)}));
    return seeds;
}

} // namespace

std::vector<Target> GetMobileTargets()
{
    return {{"mobile_requests", WithRig<MobileRig>, MobileSeeds}};
}

} // namespace fuzz
