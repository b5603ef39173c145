#include "Servers/Mobile/QVMobileServeur.h"
#include "System/NativeText.h"
#include "commonfiles/Servers/Mobile/MobileRequest.h"
#include "fuzz/Targets/ClientServerRig.h"
#include "platform/File.h"

namespace fuzz
{
namespace
{

constexpr CQVGUID kCamera{11, 11};
constexpr CQVGUID kDetection{12, 12};
constexpr CQVGUID kPoint{13, 13};
constexpr std::string_view kExportFile = "picture.jpg";

// The shared rig served by a mobile server, with a file in the export folder.
class MobileRig : public ClientServerRig<CQVMobileServeur>
{
public:
    MobileRig() : ClientServerRig({kCamera, kDetection, kPoint})
    {
        Require(platform::WriteFileAtomically(ToNative(JoinPath(exports.GetPath(), std::string(kExportFile))),
                                              std::string(20000, 'x')),
                "the export file");
        m_server.SetExportManager(&exports);
        m_server.SetExportFolder(exports.GetPath());
        Require(m_server.Start(m_port), "the mobile server starts");
    }

    // After the rig's own login and session, the input goes as a client would send it.
    void Run(ByteSpan input)
    {
        CQVSocket client;
        Connect(client);
        client.Send(MobileRequest::LogIn("ann", "secret"));
        Require(client.WaitForData(MobileRequest::kLogInAnswerSize, kPatienceMs), "the rig's login and session are answered");
        CQVBuffer answer;
        client.ReadAll(answer);
        Play(client, input);
    }
};

// Requests go in the rig's session unless said otherwise.
MobileRequest Request(uint8_t code, bool inSession = true)
{
    return MobileRequest(code, inSession);
}

int64_t LocalMs(int milliseconds)
{
    return CQVTime(At(milliseconds)).GetLocalEpochMs();
}

const int32_t kCameraId = static_cast<int32_t>(kCamera.Hash());
const int32_t kPointId = static_cast<int32_t>(kPoint.Hash());

std::string Image(uint8_t code, uint8_t codec, uint8_t mode, int64_t time)
{
    MobileRequest request = Request(code);
    request.Byte(codec).Int32(kCameraId).Int32(0).Byte(mode).Int64(time).Int16(50).Int16(64).Int16(48);
    return request.Int16(500).Int16(500).Int16(2).Byte(1);
}

std::string Push(uint8_t source, uint8_t codec, uint8_t mode, int16_t zoom)
{
    MobileRequest request = Request(24, false);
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
    const auto R = [](uint8_t code, bool inSession = true) { return Request(code, inSession); };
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
