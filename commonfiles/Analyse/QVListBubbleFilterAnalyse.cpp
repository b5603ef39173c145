/*
 * Creates, finds, connects, saves and deletes the analysis filters. Loading clears the list, reads
 * the type of each entry, creates the filter and lets it read its own settings; entries of unknown
 * type are set aside and added again on saving. Conditions, plate lists and plate readers are
 * stored as GUIDs, which the Bind methods turn into pointers and inputs, so these must run after
 * loading and before StartAll.
 */
#include "Analyse/QVListBubbleFilterAnalyse.h"

#include "Analyse/QVBubbleFilterAnalyseConnectors.h"
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVBubbleFilterAnalyseDetectionAudio.h"
#include "Analyse/QVBubbleFilterAnalysePlaque.h"
#include "System/Log.h"

using Filter = CQVBubbleFilterAnalyseBasic;

// A number without a case leaves the switch and gives null, by which LoadFilter recognises an
// entry to set aside. A new type needs its case here, or its stored filters are never created.
Filter* CQVListBubbleFilterAnalyse::CreateByType(AnalyseType type)
{
    switch (type)
    {
    case AnalyseType::Motion: return Add(std::make_unique<CQVBubbleFilterAnalyseDetection>());
    case AnalyseType::Sound: return Add(std::make_unique<CQVBubbleFilterAnalyseDetectionAudio>());
    case AnalyseType::VideoAlert: return Add(std::make_unique<CQVBubbleFilterAnalyseAlerteVideo>());
    case AnalyseType::PlateScenario: return Add(std::make_unique<CQVBubbleFilterAnalysePlaque>());
    case AnalyseType::ACIC: return Add(std::make_unique<CQVBubbleFilterAnalyseACIC>());
    case AnalyseType::SafeZone: return Add(std::make_unique<CQVBubbleFilterAnalyseSafeZone>());
    case AnalyseType::CanonIF: return Add(std::make_unique<CQVBubbleFilterAnalyseCanonIF>());
    case AnalyseType::Survision: return Add(std::make_unique<CQVBubbleFilterAnalyseSurvision>());
    case AnalyseType::BoschTamper: return Add(std::make_unique<CQVBubbleFilterAnalyseBoschTamperDetection>());
    case AnalyseType::HikvisionLPR: return Add(std::make_unique<CQVBubbleFilterAnalyseLPRHikvision>());
    case AnalyseType::Quorvane: return Add(std::make_unique<CQVBubbleFilterAnalyseQuorvane>());
    case AnalyseType::AxisPD: return Add(std::make_unique<CQVBubbleFilterAnalyseAxisPD>());
    case AnalyseType::Vaxtor: return Add(std::make_unique<CQVBubbleFilterAnalyseLPRVaxtor>());
    case AnalyseType::Absys: return Add(std::make_unique<CQVBubbleFilterAnalyseLPRAbsys>());
    }
    return nullptr;
}

Filter* CQVListBubbleFilterAnalyse::Find(AnalyseType type, CQVGUID stream) const
{
    return FindIf([=](const Filter& filter) { return filter.GetType() == type && filter.GetStreamGUID() == stream; });
}

Filter* CQVListBubbleFilterAnalyse::FindByGUID(CQVGUID guid) const
{
    return FindIf([guid](const Filter& filter) { return filter.GetGUID() == guid; });
}

void CQVListBubbleFilterAnalyse::Clear()
{
    DeleteAll();
    m_unknown.clear();
}

void CQVListBubbleFilterAnalyse::StartAll() const
{
    for (const auto& filter : *this)
        filter->Start();
}

void CQVListBubbleFilterAnalyse::StopAll() const
{
    // All are asked before the first Stop, so that the others can already wind down while one is
    // being stopped.
    for (const auto& filter : *this)
        filter->RequestStop();
    for (const auto& filter : *this)
        filter->Stop();
}

void CQVListBubbleFilterAnalyse::BindPoints(const CQVListIOBasic& points) const
{
    for (const auto& filter : *this)
    {
        // Only recorders have a condition to bind; other filters are passed over.
        if (auto* recorder = dynamic_cast<CQVBubbleFilterAnalyseRecorder*>(filter.get()))
            recorder->BindPoints(points);
    }
}

void CQVListBubbleFilterAnalyse::BindPlateLists(const CQVListPlaque& lists) const
{
    for (const auto& filter : *this)
    {
        if (auto* scenario = dynamic_cast<CQVBubbleFilterAnalysePlaque*>(filter.get()))
            scenario->ResolvePlateLists(lists);
    }
}

// A scenario's stream is another filter of this list. If that filter is gone, the input becomes
// null and the scenario's step finds nothing to read.
void CQVListBubbleFilterAnalyse::BindPlateReaders() const
{
    for (const auto& filter : *this)
    {
        if (filter->GetType() != AnalyseType::PlateScenario)
            continue;
        const Filter* reader = FindByGUID(filter->GetStreamGUID());
        filter->SetInput(0, reader ? reader->GetOutput(Filter::kRecordOutput) : nullptr);
    }
}

// The type limits the deletion: with Motion, a VideoAlert filter of the same lost stream stays.
void CQVListBubbleFilterAnalyse::DeleteOrphans(AnalyseType type, const std::function<bool(CQVGUID)>& exists)
{
    DeleteIf([&](const Filter& filter) { return filter.GetType() == type && !exists(filter.GetStreamGUID()); });
}

void CQVListBubbleFilterAnalyse::Exchange(SettingsArchive& archive)
{
    if (archive.IsLoading())
        Clear();
    // Advanced only when saving; loading appends to the list and must not use this iterator.
    auto next = begin();
    archive.Sections(
        {"FILTER"}, static_cast<size_t>(GetSize()),
        [&](size_t) { archive.IsLoading() ? LoadFilter(archive) : archive.Object(**next++); },
        SettingsArchive::Placement::Replace);
    // Kept entries go after the known ones, and only into a tree.
    if (CQVTVX* tree = archive.GetTree(); tree && !archive.IsLoading())
    {
        for (const TKeptBranch& kept : m_unknown)
            tree->AddKeptBranch(kept);
    }
}

void CQVListBubbleFilterAnalyse::LoadFilter(SettingsArchive& archive)
{
    // The type must be read first, since it decides the class that then reads the same entry.
    int32_t type = 0;
    archive.Value({"TYPE"}, type);
    if (Filter* filter = CreateByType(static_cast<AnalyseType>(type)))
        return archive.Object(*filter);
    std::string name;
    archive.Value({"NAME"}, name);
    QV_WARNING("system", "analysis filter '%s' has the unknown type %d", name.c_str(), type);
    if (const CQVTVX* tree = archive.GetTree())
        m_unknown.push_back(tree->KeepBranch());
}
