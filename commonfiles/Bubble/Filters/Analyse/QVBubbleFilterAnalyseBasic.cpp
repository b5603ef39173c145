/*
 * Gives the analysis filters their common frame: an input, one output for records and one for
 * previews, a list of points, and the settings that tie them to a stream. Results leave through
 * Publish, stamped with the GUID of that stream and not the filter's own. A change of stream
 * prepares the filter and resets its analysis, and loading the settings ends on that same path.
 */
#include "Bubble/Filters/Analyse/QVBubbleFilterAnalyseBasic.h"

#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleBuffer.h"
#include "System/Config/QVTVX.h"
#include "System/QVTime.h"

namespace
{

constexpr uint32_t kRecordLifeMs = 5000; // the store may be slow to read, and one that is later holds them up to the size
constexpr uint32_t kMostPreviews = 25;
constexpr uint32_t kPreviewLifeMs = 1000;
constexpr uint32_t kIdleMs = 250;

} // namespace

CQVBubbleFilterAnalyseBasic::CQVBubbleFilterAnalyseBasic()
{
    AddInput();
    AddOutput(0, kRecordLifeMs, kRecordedRingMegabytes);
    AddOutput(kMostPreviews, kPreviewLifeMs);
    GetThread().SetIdleTimeout(kIdleMs);
    // Comes after the outputs are added, because SetGUID also passes the GUID to the record
    // output.
    SetGUID(NewGUID());
}

void CQVBubbleFilterAnalyseBasic::SetGUID(CQVGUID guid)
{
    CQVBubbleFilter::SetGUID(guid);
    GetOutput(kRecordOutput)->SetStreamGUID(guid);
}

// The reference stays good while more points are added, since the list holds owning pointers and
// the points themselves do not move.
CQVInputLogic& CQVBubbleFilterAnalyseBasic::AddPoint(std::unique_ptr<CQVInputLogic> point, std::string_view keyword)
{
    point->SetKeyword(keyword);
    return *m_points.emplace_back(std::move(point));
}

CQVInputLogic* CQVBubbleFilterAnalyseBasic::GetIO(int index) const
{
    return index >= 0 && index < std::ssize(m_points) ? m_points[index].get() : nullptr;
}

void CQVBubbleFilterAnalyseBasic::SetName(std::string_view name)
{
    CQVBubbleFilter::SetName(name);
    for (const auto& point : m_points)
        point->SetOwnerName(GetName());
}

CQVGUID CQVBubbleFilterAnalyseBasic::GetStreamGUID() const
{
    CQVAutoCriticalSection lock(m_section);
    return m_stream;
}

void CQVBubbleFilterAnalyseBasic::SetStream(CQVGUID stream)
{
    // Names the base's Prepare on purpose: this class's own calls SetStream, and the two would
    // recurse without end. It runs before the lock is taken.
    CQVBubbleFilter::Prepare();
    CQVAutoCriticalSection lock(m_section);
    m_stream = stream;
    ResetAnalysis();
}

void CQVBubbleFilterAnalyseBasic::SetDecodedInput(std::shared_ptr<CQVBubbleImageBuffer> images)
{
    CQVAutoCriticalSection lock(m_section);
    // The thread must let go of the old buffer's wake source while m_images still holds that
    // buffer.
    if (m_images)
        GetThread().StopWakingOn(m_images->GetDelayedWakeSource());
    m_images = std::move(images);
    if (m_images)
        GetThread().WakeOn(m_images->GetDelayedWakeSource());
}

void CQVBubbleFilterAnalyseBasic::SetSwitch(std::shared_ptr<CQVBubbleFilterSwitch> recordSwitch)
{
    CQVAutoCriticalSection lock(m_section);
    m_switch = std::move(recordSwitch);
}

void CQVBubbleFilterAnalyseBasic::Prepare()
{
    SetStream(GetStreamGUID());
}

void CQVBubbleFilterAnalyseBasic::StartPreview()
{
    // Set before Start and cleared only after Stop, so that the flag covers the whole preview run.
    m_previewing = true;
    Start();
}

void CQVBubbleFilterAnalyseBasic::StopPreview()
{
    Stop();
    m_previewing = false;
}

// When the thread ends, the points become undefined, so that none keeps showing its last result.
void CQVBubbleFilterAnalyseBasic::ThreadExit()
{
    for (const auto& point : m_points)
        point->SetRawUndefined(true);
}

void CQVBubbleFilterAnalyseBasic::Publish(int output, BubbleType type, uint64_t time, CQVBuffer&& payload) const
{
    CQVBubbleIndex record;
    record.Stamp(m_stream, static_cast<int64_t>(time));
    record.SetTimes(time, CQVTime(time).GetLocalFileTime());
    record.SetData(type, std::move(payload));
    GetOutput(output)->Add(record);
}

void CQVBubbleFilterAnalyseBasic::SaveTVX(CQVTVX& tree) const
{
    tree.AddInt("TYPE", GetType());
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName());
    tree.AddGUID("STREAM", GetStreamGUID());
    for (const auto& point : m_points)
    {
        const auto branch = tree.WriteBranch("IO");
        point->SaveTVX(tree);
    }
}

void CQVBubbleFilterAnalyseBasic::LoadTVX(CQVTVX& tree)
{
    // By its place among all the points, as they were saved: an engine type loaded later decides which are offered.
    size_t index = 0;
    tree.ForEachBranch("IO", [&] {
        if (index < m_points.size())
            m_points[index]->LoadTVX(tree);
        ++index;
    });
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    // Follows the loading of the points, as SetName also hands each point its owner name.
    SetName(tree.GetStringOr("NAME", GetName()));
    // Unlike GUID and NAME, a missing STREAM does not keep the current value.
    SetStream(tree.GetGUIDOr("STREAM"));
}
