#include "Analyse/QVBubbleFilterAnalyseThreshold.h"

#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "Bubble/IO/QVListIO.h"

namespace
{

constexpr uint32_t kDefaultWindowMs = 3000;
constexpr uint32_t kConditionPeriodMs = 40; // a point wakes nobody

} // namespace

CQVBubbleFilterAnalyseThreshold::CQVBubbleFilterAnalyseThreshold(std::string_view keyword)
    : m_point(AddPoint(std::make_unique<CQVInputLogic>(), keyword))
{
    // What it measures wakes it, and each step names its one deadline, the silence; a camera that records without decoding
    // thus leaves its detection asleep.
    GetThread().SetIdleTimeout(platform::kWaitForever);
}

bool CQVBubbleFilterAnalyseThreshold::Judge(int level, uint32_t intervalMs)
{
    const bool above = level > GetLevel();
    m_point.SetRawValue(above);
    m_silence.Start(intervalMs + kSilenceMs);
    return above;
}

void CQVBubbleFilterAnalyseThreshold::WatchForSilence()
{
    if (const uint32_t remaining = m_silence.GetRemaining(); remaining > 0)
        GetThread().WakeWithinClock(remaining);
    else
        m_point.SetRawUndefined(true);
}

void CQVBubbleFilterAnalyseThreshold::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseBasic::Exchange(archive);
    archive.Value({"SEUIL"}, m_threshold);
}

void CQVBubbleFilterAnalyseRecorder::SetBuffers(uint32_t preMs, uint32_t postMs)
{
    m_preBufferMs = preMs;
    m_postBufferMs = postMs;
}

void CQVBubbleFilterAnalyseRecorder::SetRecordingDefaults()
{
    m_storeAll = false;
    m_analyseActive = true;
    SetBuffers(kDefaultWindowMs, kDefaultWindowMs);
}

CQVGUID CQVBubbleFilterAnalyseRecorder::GetConditionGUID() const
{
    const std::scoped_lock lock(m_section);
    return m_conditionGUID;
}

void CQVBubbleFilterAnalyseRecorder::SetCondition(CQVGUID point)
{
    const std::scoped_lock lock(m_section);
    m_conditionGUID = point;
    m_condition = nullptr;
    GetThread().Wake(); // the next step opens the switch that the condition held closed
}

void CQVBubbleFilterAnalyseRecorder::BindPoints(const CQVListIOBasic& points)
{
    const std::scoped_lock lock(m_section);
    m_condition = m_conditionGUID.IsNull() ? nullptr : dynamic_cast<const CQVIOLogic*>(points.FindByGUID(m_conditionGUID));
    GetThread().Wake(); // a thread asleep for want of pictures must begin to follow it
}

void CQVBubbleFilterAnalyseRecorder::Prepare()
{
    CQVBubbleFilterAnalyseThreshold::Prepare();
    const std::scoped_lock lock(m_section);
    if (!GetSwitch())
        return;
    if (m_storeAll || !m_analyseActive)
        GetSwitch()->Configure(SwitchMode::Continuous, 0, 0);
    else
        GetSwitch()->Configure(SwitchMode::Event, m_preBufferMs, m_postBufferMs);
}

bool CQVBubbleFilterAnalyseRecorder::FollowCondition()
{
    if (IsPreviewing())
        return true;
    if (m_condition)
        GetThread().WakeWithin(kConditionPeriodMs);
    // A condition that is missing or unknown must not cost a recording.
    const bool enabled = !m_condition || m_condition->IsUndefined() || m_condition->GetValue() != 0;
    if (GetSwitch())
        GetSwitch()->SetEnabled(enabled);
    return enabled && m_analyseActive;
}

void CQVBubbleFilterAnalyseRecorder::RecordAround(uint64_t time) const
{
    if (GetSwitch())
        GetSwitch()->Trigger(time, true, 1, 1);
}

// A file without a condition has none.
void CQVBubbleFilterAnalyseRecorder::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseThreshold::Exchange(archive);
    CQVGUID condition = archive.IsLoading() ? CQVGUID() : GetConditionGUID();
    archive.Value({"CONDITION"}, condition);
    if (archive.IsLoading())
        SetCondition(condition);
    archive.Value({"STORE_ALL"}, m_storeAll);
    archive.Value({"ANALYSE_ACTIVE"}, m_analyseActive);
    archive.Value({"PRE_BUFFER"}, m_preBufferMs);
    archive.Value({"POST_BUFFER"}, m_postBufferMs);
}
