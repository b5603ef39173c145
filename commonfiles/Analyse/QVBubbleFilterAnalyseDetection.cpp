/*
 * Measures motion in a camera's images under a mask and acts on the level. In the recorder, each
 * step follows the condition, then measures; a level above the threshold triggers the recording
 * switch and publishes thumbnails, and key frames are marked at intervals whether or not anything
 * moves. The alert filter runs the same meter but drives neither switch nor index. In both,
 * m_section guards the meter between the step and the setters, while the intervals are atomics.
 */
#include "Analyse/QVBubbleFilterAnalyseDetection.h"

#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"

namespace
{

constexpr int kDefaultThreshold = 64;
constexpr uint32_t kDefaultAnalysisIntervalMs = 166;
constexpr uint32_t kDefaultKeyFrameIntervalMs = 60'000;
constexpr int32_t kAlertMargin = CQVMask::kUnitsPerFrame / 8;

// A file without one keeps the mask that the filter has.
template <class Filter>
void ExchangeMask(SettingsArchive& archive, Filter& filter)
{
    // Works on a copy: GetMask and SetMask each take the filter's lock, so its thread never
    // measures with a half-loaded mask.
    CQVMask mask = filter.GetMask();
    archive.Section({"MASK"}, [&] { archive.Object(mask); });
    if (archive.IsLoading())
        filter.SetMask(mask);
}

} // namespace

CQVBubbleFilterAnalyseDetection::CQVBubbleFilterAnalyseDetection() : CQVBubbleFilterAnalyseRecorder("motion")
{
    SetDefaults(true, true);
}

void CQVBubbleFilterAnalyseDetection::SetDefaults(bool recording, bool analysis)
{
    const std::scoped_lock lock(m_section);
    if (recording)
    {
        SetRecordingDefaults();
        m_analysisIntervalMs = kDefaultAnalysisIntervalMs;
        m_keyFrameIntervalMs = kDefaultKeyFrameIntervalMs;
    }
    if (analysis)
    {
        SetLevel(kDefaultThreshold);
        m_meter.GetMask().Reset(true);
    }
}

// Storing all sets the key-frame interval to 0, so the wait in KeepKeyFrameNowAndThen is over at
// every measured image. Turning it off brings back both default intervals, but only if it was on;
// otherwise loaded intervals stay as they are.
void CQVBubbleFilterAnalyseDetection::SetStoreAll(bool all)
{
    if (all)
        m_keyFrameIntervalMs = 0;
    else if (GetStoreAll())
    {
        m_analysisIntervalMs = kDefaultAnalysisIntervalMs;
        m_keyFrameIntervalMs = kDefaultKeyFrameIntervalMs;
    }
    // Comes last, because GetStoreAll above must still give the old setting; otherwise the
    // interval would stay 0.
    CQVBubbleFilterAnalyseRecorder::SetStoreAll(all);
}

CQVMask CQVBubbleFilterAnalyseDetection::GetMask() const
{
    const std::scoped_lock lock(m_section);
    return m_meter.GetMask();
}

void CQVBubbleFilterAnalyseDetection::SetMask(const CQVMask& mask)
{
    const std::scoped_lock lock(m_section);
    m_meter.GetMask().Assign(mask);
}

void CQVBubbleFilterAnalyseDetection::ResetAnalysis()
{
    m_meter.Reset();
    m_moving = false;
    m_lastKeyFrameTime = 0;
}

bool CQVBubbleFilterAnalyseDetection::ThreadStep()
{
    const std::scoped_lock lock(m_section);
    if (FollowCondition() && GetImages())
        Analyse(*GetImages());
    WatchForSilence();
    return false; // only the newest image counts, so nothing is ever left waiting
}

void CQVBubbleFilterAnalyseDetection::Analyse(CQVBubbleImageBuffer& images)
{
    const std::optional<int> level = m_meter.Measure(images, m_analysisIntervalMs);
    if (!level)
        return;
    const uint64_t time = m_meter.GetCurrent().time;
    // Judge gives the new state and exchange hands back the old one. With the threshold at 64 and
    // levels 10, 70, 80, 64, the 70 writes BeforeMotion and Motion, the 80 only Motion, and the 64
    // nothing, as a level must be above the threshold.
    const bool wasMoving = std::exchange(m_moving, Judge(*level, m_analysisIntervalMs));
    if (m_moving)
    {
        RecordAround(time);
        if (!wasMoving)
            Index(IndexKind::BeforeMotion, m_meter.GetPrevious());
        Index(IndexKind::Motion, m_meter.GetCurrent());
    }
    KeepKeyFrameNowAndThen(time);
    if (IsPreviewing())
        Publish(kPreviewOutput, BubbleType::VideoIndexConfig, time, m_meter.MakePreview(GetLevel()));
}

// Kind, width and height take 12 bytes before the pixels. The record is published under the
// thumbnail's own time, not that of the image being analysed.
void CQVBubbleFilterAnalyseDetection::Index(IndexKind kind, const MotionMeter::TThumbnail& image) const
{
    CQVBuffer record;
    ByteWriter(record).I32(static_cast<int32_t>(kind)).I32(image.size.width).I32(image.size.height).Bytes(image.pixels);
    Publish(kRecordOutput, BubbleType::VideoIndex, image.time, std::move(record));
}

// A still scene leaves one picture an interval, which shows that the camera was there.
void CQVBubbleFilterAnalyseDetection::KeepKeyFrameNowAndThen(uint64_t time)
{
    // A time that went back wraps round to a long wait, which is then over.
    if (!GetSwitch() || time - m_lastKeyFrameTime < MillisecondsToFileTime(m_keyFrameIntervalMs))
        return;
    m_lastKeyFrameTime = time;
    GetSwitch()->MarkKeyFrameBefore(time);
}

void CQVBubbleFilterAnalyseDetection::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseRecorder::Exchange(archive);
    // Despite their keys, both values are intervals in milliseconds: 166 means about six images a
    // second.
    archive.Value({"FPS_DETECT"}, m_analysisIntervalMs);
    archive.Value({"FPS_NODETECT"}, m_keyFrameIntervalMs);
    ExchangeMask(archive, *this);
}

CQVBubbleFilterAnalyseAlerteVideo::CQVBubbleFilterAnalyseAlerteVideo() : CQVBubbleFilterAnalyseThreshold("videoalert")
{
    SetDefaults();
}

void CQVBubbleFilterAnalyseAlerteVideo::SetDefaults()
{
    CQVMask centre;
    // Leaves out an eighth of the frame on each side, so the area spans the middle three quarters
    // of each axis.
    centre.AddArea(kAlertMargin, kAlertMargin, CQVMask::kUnitsPerFrame - kAlertMargin, CQVMask::kUnitsPerFrame - kAlertMargin);
    SetMask(centre);
    SetLevel(kDefaultThreshold);
    SetFrameInterval(kDefaultAnalysisIntervalMs);
}

CQVMask CQVBubbleFilterAnalyseAlerteVideo::GetMask() const
{
    const std::scoped_lock lock(m_section);
    return m_meter.GetMask();
}

void CQVBubbleFilterAnalyseAlerteVideo::SetMask(const CQVMask& mask)
{
    const std::scoped_lock lock(m_section);
    m_meter.GetMask().Assign(mask);
}

bool CQVBubbleFilterAnalyseAlerteVideo::ThreadStep()
{
    const std::scoped_lock lock(m_section);
    if (const auto level = GetImages() ? m_meter.Measure(*GetImages(), m_intervalMs) : std::nullopt)
    {
        // Each level puts off the silence: by default the point turns undefined after 166 + 5000 =
        // 5166 ms without another.
        Judge(*level, m_intervalMs);
        if (IsPreviewing())
            Publish(kPreviewOutput, BubbleType::VideoIndexConfig, m_meter.GetCurrent().time, m_meter.MakePreview(GetLevel()));
    }
    WatchForSilence();
    return false;
}

void CQVBubbleFilterAnalyseAlerteVideo::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseThreshold::Exchange(archive);
    archive.Value({"FPS"}, m_intervalMs);
    ExchangeMask(archive, *this);
}
