// The two analyses of a camera's pictures. QVBubbleFilterAnalyseBasic.h has the threads and locks; docs/detection.md tells how
// they behave and what their records hold.
#pragma once

#include "Analyse/MotionMeter.h"
#include "Analyse/QVBubbleFilterAnalyseThreshold.h"

// Every recorded camera has one. It decides what is recorded, and writes the thumbnails that clients search for activity.
class CQVBubbleFilterAnalyseDetection : public CQVBubbleFilterAnalyseRecorder
{
public:
    // The first word of an index record.
    enum class IndexKind : int32_t
    {
        Motion,
        BeforeMotion
    };

    CQVBubbleFilterAnalyseDetection();

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseDetection"; }
    AnalyseType GetType() const override { return AnalyseType::Motion; }
    std::string_view GetKind() const override { return "md"; }

    void SetDefaults(bool recording, bool analysis);
    void SetStoreAll(bool all) override;
    CQVMask GetMask() const;
    void SetMask(const CQVMask& mask);
    uint32_t GetDetectInterval() const { return m_analysisIntervalMs; }
    uint32_t GetNoDetectInterval() const { return m_keyFrameIntervalMs; }

    bool ThreadStep() override;
    void Exchange(SettingsArchive& archive) override;

private:
    void ResetAnalysis() override;
    void Analyse(CQVBubbleImageBuffer& images);
    void Index(IndexKind kind, const MotionMeter::TThumbnail& image) const;
    void KeepKeyFrameNowAndThen(uint64_t time);

    std::atomic<uint32_t> m_analysisIntervalMs{0};
    std::atomic<uint32_t> m_keyFrameIntervalMs{0};
    MotionMeter m_meter;
    bool m_moving = false;
    uint64_t m_lastKeyFrameTime = 0;
};

// Only raises its point, for a zone of its own.
class CQVBubbleFilterAnalyseAlerteVideo : public CQVBubbleFilterAnalyseThreshold
{
public:
    CQVBubbleFilterAnalyseAlerteVideo();

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseAlerteVideo"; }
    AnalyseType GetType() const override { return AnalyseType::VideoAlert; }

    void SetDefaults();
    CQVMask GetMask() const;
    void SetMask(const CQVMask& mask);
    uint32_t GetFrameInterval() const { return m_intervalMs; }
    void SetFrameInterval(uint32_t milliseconds) { m_intervalMs = milliseconds; } // 0 analyses every image

    bool ThreadStep() override;
    void Exchange(SettingsArchive& archive) override;

private:
    void ResetAnalysis() override { m_meter.Reset(); }

    std::atomic<uint32_t> m_intervalMs{0};
    MotionMeter m_meter;
};
