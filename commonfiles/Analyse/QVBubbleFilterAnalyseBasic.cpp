#include "Analyse/QVBubbleFilterAnalyseBasic.h"

#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/Typed/QVBubbleBuffer.h"
#include "System/QVTime.h"

#include <utility>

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
    SetGUID(NewGUID());
}

void CQVBubbleFilterAnalyseBasic::SetGUID(CQVGUID guid)
{
    CQVBubbleFilter::SetGUID(guid);
    GetOutput(kRecordOutput)->SetStreamGUID(guid);
}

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
    const std::scoped_lock lock(m_section);
    return m_stream;
}

void CQVBubbleFilterAnalyseBasic::SetStream(CQVGUID stream)
{
    CQVBubbleFilter::Prepare();
    const std::scoped_lock lock(m_section);
    m_stream = stream;
    ResetAnalysis();
}

void CQVBubbleFilterAnalyseBasic::SetDecodedInput(std::shared_ptr<CQVBubbleImageBuffer> images)
{
    const std::scoped_lock lock(m_section);
    if (m_images)
        GetThread().StopWakingOn(m_images->GetDelayedWakeSource());
    m_images = std::move(images);
    if (m_images)
        GetThread().WakeOn(m_images->GetDelayedWakeSource());
}

// The former switch goes outside the lock: when this was its last owner, letting go of it deletes it, and so stops it, which
// takes the switch's start and stop lock, before the analysis's own.
void CQVBubbleFilterAnalyseBasic::SetSwitch(std::shared_ptr<CQVBubbleFilterSwitch> recordSwitch)
{
    std::shared_ptr<CQVBubbleFilterSwitch> former;
    {
        const std::scoped_lock lock(m_section);
        former = std::exchange(m_switch, std::move(recordSwitch));
    }
}

void CQVBubbleFilterAnalyseBasic::Prepare()
{
    SetStream(GetStreamGUID());
}

void CQVBubbleFilterAnalyseBasic::StartPreview()
{
    m_previewing = true;
    Start();
}

void CQVBubbleFilterAnalyseBasic::StopPreview()
{
    Stop();
    m_previewing = false;
}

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

void CQVBubbleFilterAnalyseBasic::Exchange(SettingsArchive& archive)
{
    auto type =
        static_cast<int32_t>(GetType()); // the list reads it to make the filter, and a load has nothing more to do with it
    archive.Value({"TYPE"}, type);
    archive.Identity(*this);
    CQVGUID stream = GetStreamGUID();
    archive.Value({"STREAM"}, stream);
    if (archive.IsLoading())
        SetStream(stream);
    // By its place among all the points: an engine type loaded later decides which are offered.
    archive.Sections({"IO"}, m_points.size(), [&](size_t index) {
        if (index < m_points.size())
            archive.Object(*m_points[index]);
    });
}
