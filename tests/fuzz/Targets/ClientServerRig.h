// What the rigs of the client servers share: a recorded camera with its motion records and a virtual input, offered to a
// server that listens on loopback, and a client that plays the input to it. The real-time rig brings the accounts, stores and
// exports; the derived rig wires what else its server needs, starts it, and logs its client in. Each rig has GUIDs of its own,
// which its seeds name.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/IO/QVIOBasic.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "commonfiles/Servers/RealTime/RealTimeRig.h"
#include "fuzz/Targets/Targets.h"

namespace fuzz
{

struct ServedIds
{
    CQVGUID camera;
    CQVGUID detection;
    CQVGUID point;
};

template <class TServer>
class ClientServerRig : public RealTime
{
protected:
    static constexpr uint32_t kPatienceMs = test::kPatience.count();

    explicit ClientServerRig(ServedIds ids) : m_ids(ids)
    {
        const std::vector<CQVBubble> clip = test::ClipBubbles({.width = 64, .height = 48, .frames = 12});
        m_camera.SetStreamGUID(ids.camera);
        m_camera.Attach(nullptr, std::make_shared<CQVBubbleDistributor>(), std::make_shared<CQVBubbleImageBuffer>());
        m_camera.GetDistributor()->Add(clip.front());
        m_camera.GetImageBuffer()->Add(clip.front());
        Record(clip, Offer(CollectorKind::Video, &m_camera, ids.camera));
        m_detection.SetGUID(ids.detection);
        m_detection.SetStream(ids.camera);
        Record({Thumbnail(100, true, 0), Thumbnail(300, false, 99), Thumbnail(400, false, 0)},
               Offer(CollectorKind::MotionDetection, &m_detection, ids.detection));
        m_point.SetValue(1);
        Offer(CollectorKind::VirtualInput, &m_point, ids.point);
        m_server.SetStoreManager(&stores);
        m_server.SetUsers(&users);
    }

    ~ClientServerRig() override { m_server.Stop(); }

    void Connect(CQVSocket& client) const
    {
        Require(client.Create() && client.Connect(m_port, "127.0.0.1", kPatienceMs), "it still listens");
    }

    // The input in the pieces that it names; what comes back is read and dropped.
    static void Play(CQVSocket& client, ByteSpan input)
    {
        constexpr int kMaxReads = 64;
        constexpr uint32_t kQuietMs = 3;
        ForEachPiece(input, [&](ByteSpan piece) { client.Send(piece); });
        CQVBuffer answer;
        for (int reads = 0; reads < kMaxReads && client.WaitForData(1, kQuietMs); ++reads)
            client.ReadAll(answer);
    }

    const uint16_t m_port = test::FreePort();

private:
    void TestBody() override {}

    CQVGUID Offer(CollectorKind kind, CQVObject* object, CQVGUID guid)
    {
        m_server.AddCollector(
            {kind, guid, kind == CollectorKind::MotionDetection ? m_ids.camera : CQVGUID{}, "source", {}, object});
        return Register(kind, object, guid);
    }

    const ServedIds m_ids;
    RT_VIDEO_COLLECTOR_ACCESS m_camera;
    CQVBubbleFilterAnalyseDetection m_detection;
    CQVInputVirtual m_point;

protected:
    TServer m_server; // last, so that it stops before what it serves goes
};

} // namespace fuzz
