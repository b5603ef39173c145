/*
 * Reads plates from input 0 one by one and sets one of two points, depending on whether a resolved
 * list contains the text. The settings store only the GUIDs of the lists; ResolvePlateLists
 * rebuilds the pointers from them and must run after loading. m_section guards both against the
 * running step.
 */
#include "Analyse/QVBubbleFilterAnalysePlaque.h"

#include "Bubble/Typed/QVBubbleRecords.h"
#include "Site/QVPlaque.h"

CQVBubbleFilterAnalysePlaque::CQVBubbleFilterAnalysePlaque()
    : m_recognized(AddPoint(std::make_unique<CQVInputLogicMono>(), "plate.recognized")),
      m_unrecognized(AddPoint(std::make_unique<CQVInputLogicMono>(), "plate.unrecognized"))
{
}

void CQVBubbleFilterAnalysePlaque::ClearPlateLists()
{
    const std::scoped_lock lock(m_section);
    m_listGUIDs.clear();
    m_lists.clear();
}

void CQVBubbleFilterAnalysePlaque::AddPlateList(const CQVPlaque& list)
{
    const std::scoped_lock lock(m_section);
    m_listGUIDs.push_back(list.GetGUID());
    m_lists.push_back(&list);
}

std::vector<const CQVPlaque*> CQVBubbleFilterAnalysePlaque::GetPlateLists() const
{
    const std::scoped_lock lock(m_section);
    return m_lists;
}

// Starts afresh, so it can be called again after each change. With three GUIDs of which one has no
// list, two pointers result and all three GUIDs remain to be saved.
void CQVBubbleFilterAnalysePlaque::ResolvePlateLists(const CQVListPlaque& lists)
{
    const std::scoped_lock lock(m_section);
    m_lists.clear();
    for (const CQVGUID guid : m_listGUIDs)
    {
        if (const CQVPlaque* list = lists.FindByGUID(guid))
            m_lists.push_back(list);
    }
}

bool CQVBubbleFilterAnalysePlaque::ThreadInit()
{
    m_recognized.SetRawValue(0);
    m_unrecognized.SetRawValue(0);
    return true;
}

bool CQVBubbleFilterAnalysePlaque::ThreadStep()
{
    const std::scoped_lock lock(m_section);
    const DistributorPtr input = GetInput(0);
    CQVBubblePlate read;
    if (!input || !input->ReadNextSynchronized(read, m_cursor))
        return false;
    if (const std::optional<TBubblePlate> plate = read.GetType() == BubbleType::Plate ? read.GetPlate() : std::nullopt)
    {
        // With no list resolved, every plate is unrecognized.
        const bool known = std::ranges::any_of(m_lists, [&](const CQVPlaque* list) { return list->Contains(plate->text); });
        (known ? m_recognized : m_unrecognized).SetRawValue(1);
    }
    // Also true for a bubble that was no plate, since a plate may wait behind it.
    return true;
}

// The lists themselves are found again by ResolvePlateLists.
void CQVBubbleFilterAnalysePlaque::Exchange(SettingsArchive& archive)
{
    CQVBubbleFilterAnalyseBasic::Exchange(archive);
    const std::scoped_lock lock(m_section);
    // The old pointers need not match the GUIDs about to be read.
    if (archive.IsLoading())
        m_lists.clear();
    archive.Values({"PLATE_GUID"}, m_listGUIDs);
}
