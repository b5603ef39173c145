#include "Servers/Vision/QVDataVector.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "fuzz/Targets/ClientServerRig.h"

#include <algorithm>

namespace fuzz
{
namespace
{

constexpr CQVGUID kCamera{21, 21};
constexpr CQVGUID kDetection{22, 22};
constexpr CQVGUID kPoint{23, 23};

std::string Frame(uint32_t command, const CQVBuffer& payload)
{
    CQVBuffer bytes;
    ByteWriter(bytes)
        .Bytes(CQVDataVector::kStartMarker)
        .U32(static_cast<uint32_t>(payload.GetSize() + 12))
        .U32(command)
        .U32(command)
        .Bytes(payload)
        .Bytes(CQVDataVector::kEndMarker);
    return std::string(bytes.GetText());
}

// Every frame that the reader takes lies inside the bytes given.
void CheckFrames(ByteSpan input)
{
    CQVRotateBuffer ring;
    ring.Init(0, true, 2 * input.size() + 1024);
    Require(ring.Write(input), "the ring takes the input");
    CQVDataVector frame;
    for (;;)
    {
        frame.Reset();
        if (frame.ReceiveFrame(ring) != CQVDataVector::Take::Frame)
            break;
        const ByteSpan payload = frame.GetPayload().GetSpan();
        Require(std::search(input.begin(), input.end(), payload.begin(), payload.end()) != input.end(),
                "a payload is bytes of the input");
    }
}

// The shared rig served by a vision server, on which the rig has logged in with every right.
class VisionRig : public ClientServerRig<CQVVisionServeur>
{
public:
    VisionRig() : ClientServerRig({kCamera, kDetection, kPoint}) { Require(m_server.Start(m_port), "the vision server starts"); }

    void Run(ByteSpan input)
    {
        CheckFrames(input);
        CQVSocket client;
        Connect(client);
        CQVBuffer login;
        ByteWriter(login).U32(0).FixedText("ann", 50).FixedText("secret", 50);
        client.SendText(Frame(1001, login));
        Require(client.WaitForData(CQVDataVector::kMinFrameSize + 4, kPatienceMs), "the rig's login is answered");
        CQVBuffer answer;
        client.ReadAll(answer);
        Play(client, input);
    }
};

// One frame of each command, with the rig's camera, point and times.
Seeds VisionSeeds()
{
    const uint32_t camera = kCamera.Hash();
    const uint32_t point = kPoint.Hash();
    const auto payload = [](const std::function<void(ByteWriter&)>& fill) {
        CQVBuffer bytes;
        ByteWriter writer(bytes);
        fill(writer);
        return bytes;
    };
    const auto account = [](ByteWriter& out) { out.U32(3).Text("ann").U32(6).Text("secret"); };
    const CQVBuffer mask = payload([](ByteWriter& out) { out.U8(0xFF).Zeros(28).U8(0xFF).Zeros(120); });
    const uint64_t start = At(0);
    const uint64_t end = At(900);
    Seeds seeds;
    for (uint32_t command = 1000; command <= 1043; ++command)
    {
        CQVBuffer body;
        switch (command)
        {
        case 1000: body = payload([](ByteWriter& out) { out.U32(3).U8(0).U8(0x0F).U8(0xFF); }); break;
        case 1002: body = payload([](ByteWriter& out) { out.Zeros(8).U32(5); }); break;
        case 1005:
            body = payload([&](ByteWriter& out) {
                out.U32(camera).Zeros(4).I32(0).U64(At(300)).Zeros(4).I32(-1).Zeros(24).I32(100).I32(1).I32(0);
            });
            break;
        case 1006: body = payload([&](ByteWriter& out) { out.U32(camera).Zeros(4).I32(20); }); break;
        case 1007: body = payload([&](ByteWriter& out) { out.U32(camera).U64(start).I32(1).I32(200).I32(0).Bytes(mask); }); break;
        case 1008: body = payload([&](ByteWriter& out) { out.U32(camera).U64(start).U64(end).U8(0).Bytes(mask); }); break;
        case 1010:
        case 1019: body = payload([&](ByteWriter& out) { account(out), out.U32(camera); }); break;
        case 1011:
        case 1022: body = payload([&](ByteWriter& out) { out.U32(camera).I32(32).U32(0); }); break;
        case 1012: body = payload([&](ByteWriter& out) { out.U32(camera).I32(0); }); break;
        case 1015: body = payload([&](ByteWriter& out) { out.U32(camera).I32(1).I32(7).I32(-3).I32(0); }); break;
        case 1026: body = payload([&](ByteWriter& out) { account(out), out.U32(point).I32(1); }); break;
        case 1001: body = payload([](ByteWriter& out) { out.U32(0).FixedText("bob", 50).FixedText("wrong", 50); }); break;
        case 1009:
        case 1018:
        case 1025: body = payload(account); break;
        default: body = payload([&](ByteWriter& out) { out.U32(camera).Zeros(160); }); break;
        }
        seeds.push_back(Frame(command, body));
    }

    // Each time field at both ends of its type, where a shift would wrap.
    std::string extremes;
    const auto add = [&](uint32_t command, const CQVBuffer& body) { extremes += Frame(command, body); };
    for (const uint64_t time : {uint64_t{0}, uint64_t{1}, UINT64_MAX - 1, UINT64_MAX})
    {
        for (const int32_t direction : {-1, 0, 1})
        {
            for (const int32_t motion : {0, 1})
                add(1005, payload([&](ByteWriter& out) {
                        out.U32(camera).Zeros(4).I32(0).U64(time).Zeros(4).I32(direction).Zeros(24).I32(100).I32(motion).I32(0);
                    }));
            add(1007, payload([&](ByteWriter& out) { out.U32(camera).U64(time).I32(direction).I32(200).I32(0).Bytes(mask); }));
        }
        add(1008, payload([&](ByteWriter& out) { out.U32(camera).U64(time).U64(UINT64_MAX - time).U8(0).Bytes(mask); }));
        add(1020, payload([&](ByteWriter& out) { out.U32(0).Zeros(150).U64(time); }));
    }
    seeds.push_back(extremes);
    return seeds;
}

} // namespace

std::vector<Target> GetVisionTargets()
{
    return {{"vision_frames", WithRig<VisionRig>, VisionSeeds}};
}

} // namespace fuzz
