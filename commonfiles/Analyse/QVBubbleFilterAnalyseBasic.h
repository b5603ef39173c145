// The base of the filters that watch one stream and raise input points. Output 0 carries what is recorded beside the stream, and
// output 1 what a configuration page shows while it previews the analysis. The application's filter list owns them.
//
// The filter's thread analyses while the windows may change the settings: m_section guards both.
// Lock order: the filter's start and stop lock, under which a start prepares the analysis, m_section, then the image buffer,
// the recording switch, the points and the distributors (both locks are checked, OrderedMutex.h).
#pragma once

#include "Bubble/IO/QVInputs.h"
#include "Bubble/QVBubbleFilter.h"
#include "System/Config/SettingsArchive.h"
#include "System/Thread/OrderedMutex.h"

class CQVBubbleFilterSwitch;
class CQVBubbleImageBuffer;

// The numbers are stored. Those from 4 on, but 8, are the connectors to outside engines.
enum class AnalyseType : int32_t
{
    Motion = 1,
    Sound = 2,
    VideoAlert = 3,
    ACIC = 4,
    SafeZone = 5,
    CanonIF = 6,
    Survision = 7,
    PlateScenario = 8,
    BoschTamper = 9,
    HikvisionLPR = 10,
    Quorvane = 11,
    AxisPD = 12,
    Vaxtor = 13,
    Absys = 14
};

class CQVBubbleFilterAnalyseBasic : public CQVBubbleFilter, public TreeSettingsForms<CQVBubbleFilterAnalyseBasic>
{
public:
    static constexpr int kRecordOutput = 0;
    static constexpr int kPreviewOutput = 1;

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalyseBasic"; }
    void SetGUID(CQVGUID guid) final;             // which is also that of its store
    void SetName(std::string_view name) override; // names its points too

    virtual AnalyseType GetType() const = 0;
    virtual std::string_view GetKind() const { return {}; } // names the folder of its store
    bool IsRecorded() const { return !GetKind().empty(); }
    virtual bool UsesDecodedInput() const { return true; }
    virtual CQVInputLogic* GetIO(int index) const; // null past the last

    CQVGUID GetStreamGUID() const;
    void SetStream(CQVGUID stream);                                      // starts the analysis afresh
    void SetDecodedInput(std::shared_ptr<CQVBubbleImageBuffer> images);  // may be null
    void SetSwitch(std::shared_ptr<CQVBubbleFilterSwitch> recordSwitch); // may be null; takes effect at the next start

    void Prepare() override;
    void StartPreview();
    void StopPreview();

    // The filter's settings, with the cursor on its own branch. A missing key keeps its value.
    virtual void Exchange(SettingsArchive& archive); // an override calls this first

protected:
    CQVBubbleFilterAnalyseBasic();

    // For constructors.
    CQVInputLogic& AddPoint(std::unique_ptr<CQVInputLogic> point, std::string_view keyword);

    // These run with m_section held.
    virtual void ResetAnalysis() {}
    bool IsPreviewing() const { return m_previewing; }
    CQVBubbleImageBuffer* GetImages() const { return m_images.get(); }
    CQVBubbleFilterSwitch* GetSwitch() const { return m_switch.get(); }
    void Publish(int output, BubbleType type, uint64_t time, CQVBuffer&& payload) const;

    void ThreadExit() override;

    OrderedRecursiveMutex<LockLevel::Analysis> m_section;

private:
    CQVGUID m_stream;
    std::shared_ptr<CQVBubbleImageBuffer> m_images;
    std::shared_ptr<CQVBubbleFilterSwitch> m_switch;
    std::vector<std::unique_ptr<CQVInputLogic>> m_points;
    std::atomic<bool> m_previewing{false};
};
