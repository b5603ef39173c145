// A plate scenario: checks each plate on input 0 against some of the site's plate lists, and pulses "plate.recognized" or
// "plate.unrecognized". Its "stream" is the filter that reads the plates. QVBubbleFilterAnalyseBasic.h has the threads and locks.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseBasic.h"

class CQVListPlaque;
class CQVPlaque;

class CQVBubbleFilterAnalysePlaque : public CQVBubbleFilterAnalyseBasic
{
public:
    CQVBubbleFilterAnalysePlaque();

    std::string_view GetClassName() const override { return "CQVBubbleFilterAnalysePlaque"; }
    AnalyseType GetType() const override { return AnalyseType::PlateScenario; }
    bool UsesDecodedInput() const override { return false; }

    // The lists are not owned: after one was deleted, resolve them again before the filter runs.
    void ClearPlateLists();
    void AddPlateList(const CQVPlaque& list);
    std::vector<const CQVPlaque*> GetPlateLists() const;
    void ResolvePlateLists(const CQVListPlaque& lists); // a GUID without a list stays recorded

    bool ThreadStep() override;
    void Exchange(SettingsArchive& archive) override;

private:
    void ResetAnalysis() override { m_cursor.Reset(); }
    bool ThreadInit() override;

    CQVInputLogic& m_recognized;
    CQVInputLogic& m_unrecognized;
    std::vector<CQVGUID> m_listGUIDs;
    std::vector<const CQVPlaque*> m_lists;
    CQVRingCursor m_cursor;
};
