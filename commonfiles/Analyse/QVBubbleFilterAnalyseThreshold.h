// What the motion, sound and video-alert filters share. QVBubbleFilterAnalyseBasic.h has the threads and locks.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "System/Thread/RunTimeout.h"

class CQVListIOBasic;

// Measures a level from 0 to 255. Its one point is 1 while the level is above the threshold, and undefined while no data comes.
class CQVBubbleFilterAnalyseThreshold : public CQVBubbleFilterAnalyseBasic
{
public:
    static constexpr uint32_t kSilenceMs = 5000;

    int GetLevel() const { return m_threshold; }
    void SetLevel(int threshold) { m_threshold = threshold; }

    void Exchange(SettingsArchive& archive) override;

protected:
    explicit CQVBubbleFilterAnalyseThreshold(std::string_view keyword);

    // Sets the point, and answers whether the level is above the threshold. The next level is due `intervalMs` later.
    bool Judge(int level, uint32_t intervalMs = 0);
    void WatchForSilence();

private:
    std::atomic<int> m_threshold{0};
    CQVInputLogic& m_point;
    RunTimeout m_silence;
};

// Also drives the recording switch of its stream. A condition point, when there is one, can hold the recording off.
class CQVBubbleFilterAnalyseRecorder : public CQVBubbleFilterAnalyseThreshold
{
public:
    // These three take effect at the next start. With the analysis off, everything is recorded.
    bool GetStoreAll() const { return m_storeAll; }
    virtual void SetStoreAll(bool all) { m_storeAll = all; }
    bool IsAnalyseActive() const { return m_analyseActive; }
    void SetAnalyseActive(bool active) { m_analyseActive = active; }
    uint32_t GetPreBuffer() const { return m_preBufferMs; }
    uint32_t GetPostBuffer() const { return m_postBufferMs; }
    void SetBuffers(uint32_t preMs, uint32_t postMs);

    CQVGUID GetConditionGUID() const;
    void SetCondition(CQVGUID point); // counts from the next BindPoints; null for none
    void BindPoints(const CQVListIOBasic& points);

    void Prepare() override;
    void Exchange(SettingsArchive& archive) override;

protected:
    using CQVBubbleFilterAnalyseThreshold::CQVBubbleFilterAnalyseThreshold;

    void SetRecordingDefaults();

    // At the start of each step: opens or closes the switch, and answers whether the data is to be analysed.
    bool FollowCondition();
    void RecordAround(uint64_t time) const;

private:
    std::atomic<bool> m_storeAll{false};
    std::atomic<bool> m_analyseActive{true};
    std::atomic<uint32_t> m_preBufferMs{0};
    std::atomic<uint32_t> m_postBufferMs{0};
    CQVGUID m_conditionGUID;
    const CQVIOLogic* m_condition = nullptr; // valid until the next BindPoints
};
