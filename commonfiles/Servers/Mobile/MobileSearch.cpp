// Searches in recordings: the session's mask (33) and span (34), and the event graph of a camera's motion (32).
#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Servers/Activity.h"
#include "Servers/Mobile/MobileReader.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "Servers/Mobile/SessionMask.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/App/Audit.h"

using mobile::RequestReader;

namespace
{

// Keeps a session's search filter and answers event graphs from it. The mask and span stay in the
// session's record, where closing and opening again leave them; the graph uses the mask, but takes
// its times from its own request. It scans what a camera's motion detection recorded and returns
// the points above the activity threshold. A scan has a budget of 500 ms, and the reply names the
// time it reached, from which a client can ask for the rest.
constexpr uint32_t kGraphBudgetMs = 500;

// The time is a file time until the reply converts it; the level is already halved.
struct TGraphPoint
{
    uint64_t time = 0;
    uint8_t level = 0;
};

} // namespace

auto CQVMobileSocket::HandleSetMask(RequestReader& in) -> Parse
{
    const ByteSpan grid = in.Bytes(mobile::kGridMaskBytes);
    if (const auto missing = Incomplete(in))
        return *missing;
    mobile::ReadGridMask(grid, m_session->search.mask);
    m_session->search.maskSet = true;
    WriteReplyHeader();
    return Parse::Done;
}

auto CQVMobileSocket::HandleSetSpan(RequestReader& in) -> Parse
{
    // These 12 bytes and the 4 after the count are not used, but are read so that the request ends
    // where the next begins.
    in.Bytes(4 + 4 * 2);
    const int64_t start = in.Int64();
    const int64_t end = in.Int64();
    const uint16_t count = in.UInt16();
    in.Bytes(2 * 2);
    if (const auto missing = Incomplete(in))
        return *missing;
    m_session->search.spanStart = start;
    m_session->search.spanEnd = end;
    m_session->search.spanCount = count;
    WriteReplyHeader();
    WriteInt16(0);
    return Parse::Done;
}

auto CQVMobileSocket::HandleEventGraph(RequestReader& in) -> Parse
{
    const int32_t id = in.Int32();
    const int64_t startMs = in.Int64();
    const int64_t endMs = in.Int64();
    if (const auto missing = Incomplete(in))
        return *missing;
    m_currentId = id;

    const uint64_t start = mobile::FromWireTime(startMs);
    const uint64_t end = mobile::FromWireTime(endMs);
    // Stays at the end when there is nothing to scan: an unknown camera, a missing right or no
    // store gives an empty graph for the whole span, not an error.
    uint64_t reached = end;
    std::vector<TGraphPoint> points;
    const TCamera camera = FindCamera(id);
    const CQVBubbleFilterAnalyseBasic* detection =
        camera && Allows(camera.guid, Right::Consultation)
            ? m_server.GetCollectors().FindAnalysis(camera.guid, CollectorKind::MotionDetection)
            : nullptr;
    const StorePtr store = detection ? m_server.FindStore(detection->GetGUID()) : nullptr;
    if (store)
    {
        ActivityScan scan(*store, m_session->search.mask, 1);
        if (scan.Start(start))
        {
            bool pastEnd = false;
            const ActivityScan::End stop = scan.Run(kGraphBudgetMs, [&](const CQVBubble& record, std::optional<int> level) {
                // A record exactly at the end still counts. The first one after it is left out and
                // stops the scan.
                pastEnd = record.GetTime() > end;
                // Halved to fit the reply's byte: a level of 200 is sent as 100.
                if (!pastEnd && level && *level > kActivityThreshold)
                    points.push_back({record.GetTime(), static_cast<uint8_t>(*level >> 1)});
                return pastEnd;
            });
            // Without a record past the end, and with the recording not exhausted, the scan
            // stopped early and only the part up to its time is covered.
            if (!pastEnd && stop != ActivityScan::End::Exhausted)
                reached = scan.GetTime();
            AuditLog(AuditEvent::UserReadEventGraph, {m_user.GetName(), camera.name, start, reached});
        }
    }

    WriteReplyHeader();
    WriteInt64(startMs);
    // A fully covered span gets the client's own end back, unconverted, so that the client can
    // compare the two.
    WriteInt64(reached == end ? endMs : mobile::ToWireTime(reached));
    WriteInt32(static_cast<int32_t>(points.size()));
    for (const TGraphPoint& point : points)
    {
        WriteInt64(mobile::ToWireTime(point.time));
        WriteByte(point.level);
    }
    return Parse::Done;
}
