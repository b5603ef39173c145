/*
 * Answers lookups over one list of records, each of which ties a GUID and a kind to an object. The
 * object lookups go through Find, FindById or ListAnalyses, which hold the mutex only while they
 * walk the list; the raw pointers they return are used after it is released. Lookups that combine
 * several steps take the lock anew for each, so they do not see one frozen state of the list.
 */
#include "Servers/CollectorRegistry.h"

#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Automaton/QVAutomate.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Ticket/QVTicketCaisse.h"

#include <algorithm>

using enum CollectorKind;

// The first record in list order that has both the GUID and one of the kinds wins. One GUID may
// therefore stand under several kinds, and T has to suit each kind that the caller lists.
template <class T>
T* CollectorRegistry::Find(CQVGUID guid, std::initializer_list<CollectorKind> kinds) const
{
    const std::lock_guard lock(m_mutex);
    for (const RT_COLLECTOR& record : m_records)
    {
        if (record.guid == guid && std::ranges::count(kinds, record.kind) != 0)
            return record.GetObject<T>();
    }
    return nullptr;
}

// As Find, but for callers that hold only the hash of a GUID. Two GUIDs with the same hash cannot
// be told apart here: the earlier record is returned.
template <class T>
T* CollectorRegistry::FindById(uint32_t id, std::initializer_list<CollectorKind> kinds) const
{
    const std::lock_guard lock(m_mutex);
    for (const RT_COLLECTOR& record : m_records)
    {
        if (record.guid.Hash() == id && std::ranges::count(kinds, record.kind) != 0)
            return record.GetObject<T>();
    }
    return nullptr;
}

// Duplicates are not looked for. A second record with the same GUID and kind stays hidden behind
// the first in the lookups that return a single object.
void CollectorRegistry::Add(const RT_COLLECTOR& record)
{
    const std::lock_guard lock(m_mutex);
    m_records.push_back(record);
}

void CollectorRegistry::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_records.clear();
}

// The copy is made under the lock, so the caller can walk it while others add or clear.
std::vector<RT_COLLECTOR> CollectorRegistry::GetRecords() const
{
    const std::lock_guard lock(m_mutex);
    return m_records;
}

std::string CollectorRegistry::GetCollectorName(CQVGUID guid) const
{
    const std::lock_guard lock(m_mutex);
    // Any kind matches, so a GUID listed under several kinds gets the name of its first record.
    const auto found = std::ranges::find(m_records, guid, &RT_COLLECTOR::guid);
    return found != m_records.end() ? found->name : std::string();
}

CQVObject* CollectorRegistry::FindCollectorObject(CQVGUID guid, CollectorKind kind) const
{
    return Find<CQVObject>(guid, {kind});
}

// Tries the kinds in a fixed order: video, audio, I/O point, till, then the two filter kinds. The
// first that knows the GUID settles the answer, even if its distributor is null.
DistributorPtr CollectorRegistry::GetDistributor(CQVGUID guid) const
{
    if (const RT_VIDEO_COLLECTOR_ACCESS* video = GetVideoAccess(guid))
        return video->GetDistributor();
    if (const auto* audio = Find<CQVFluxBasic>(guid, {AudioIn, AudioOut}))
        return audio->GetDistributor();
    // Points have no distributor asked of them; the automaton finds their store. Without an
    // automaton the search goes on to the kinds below.
    if (m_automaton && GetIOPoint(guid))
        return m_automaton->FindStore(guid);
    if (const CQVTicketCaisse* till = GetTicketSource(guid))
        return till->GetDistributor();
    const auto* filter = Find<CQVBubbleFilter>(guid, {EventAnalytics, PlateReader});
    return filter ? filter->GetOutput(0) : nullptr;
}

// Both streams of a camera share one GUID, so the second is found under the same GUID in the
// device's list 1. A camera without a stream, device or second stream gives null.
DistributorPtr CollectorRegistry::GetSecondaryDistributor(CQVGUID guid) const
{
    const RT_VIDEO_COLLECTOR_ACCESS* video = GetVideoAccess(guid);
    const CQVFluxBasic* first = video ? video->GetStream() : nullptr;
    const CQVPeriphBasic* device = first ? first->GetPeriph() : nullptr;
    const CQVVideoBasic* second = device ? device->GetVideoList(1)->FindByGUID(guid) : nullptr;
    return second ? second->GetDistributor() : nullptr;
}

std::shared_ptr<CQVBubbleImageBuffer> CollectorRegistry::GetImageBuffer(CQVGUID guid) const
{
    const RT_VIDEO_COLLECTOR_ACCESS* video = GetVideoAccess(guid);
    return video ? video->GetImageBuffer() : nullptr;
}

RT_VIDEO_COLLECTOR_ACCESS* CollectorRegistry::GetVideoAccess(CQVGUID guid) const
{
    return Find<RT_VIDEO_COLLECTOR_ACCESS>(guid, {Video});
}

CQVFluxBasic* CollectorRegistry::GetStreamObject(CQVGUID guid) const
{
    const RT_VIDEO_COLLECTOR_ACCESS* video = GetVideoAccess(guid);
    // A video record holds the collector access, from which the stream is taken, while an audio
    // record holds the stream itself.
    return video ? video->GetStream() : Find<CQVFluxBasic>(guid, {AudioIn, AudioOut});
}

CQVIOBasic* CollectorRegistry::GetVirtualInput(CQVGUID guid) const
{
    return Find<CQVIOBasic>(guid, {VirtualInput});
}

// Accepts virtual inputs as well as points, unlike GetVirtualInput.
CQVIOBasic* CollectorRegistry::GetIOPoint(CQVGUID guid) const
{
    return Find<CQVIOBasic>(guid, {VirtualInput, Point});
}

CQVTicketCaisse* CollectorRegistry::GetTicketSource(CQVGUID guid) const
{
    return Find<CQVTicketCaisse>(guid, {Till});
}

CQVPTZPosition* CollectorRegistry::GetPreset(CQVGUID guid) const
{
    return Find<CQVPTZPosition>(guid, {Preset});
}

CQVPTZRondeVCam* CollectorRegistry::GetGuardTour(CQVGUID guid) const
{
    return Find<CQVPTZRondeVCam>(guid, {Tour});
}

// The analyses of that kind, in the order of the list. An analysis's stream is asked outside the registry's lock, which so takes
// no other lock of ours; the objects outlive every connection.
std::vector<CQVBubbleFilterAnalyseBasic*> CollectorRegistry::ListAnalyses(CollectorKind kind) const
{
    std::vector<CQVBubbleFilterAnalyseBasic*> filters;
    const std::lock_guard lock(m_mutex);
    for (const RT_COLLECTOR& record : m_records)
    {
        // The kind is tested first, so that the object of another kind is never read as an
        // analysis.
        if (auto* filter = record.kind == kind ? record.GetObject<CQVBubbleFilterAnalyseBasic>() : nullptr)
            filters.push_back(filter);
    }
    return filters;
}

// If several analyses of the kind watch the stream, the first in list order is returned.
CQVBubbleFilterAnalyseBasic* CollectorRegistry::FindAnalysis(CQVGUID streamGUID, CollectorKind kind) const
{
    for (CQVBubbleFilterAnalyseBasic* filter : ListAnalyses(kind))
    {
        if (filter->GetStreamGUID() == streamGUID)
            return filter;
    }
    return nullptr;
}

RT_VIDEO_COLLECTOR_ACCESS* CollectorRegistry::FindVideo(uint32_t id) const
{
    return FindById<RT_VIDEO_COLLECTOR_ACCESS>(id, {Video});
}

CQVIOBasic* CollectorRegistry::FindIO(uint32_t id) const
{
    return FindById<CQVIOBasic>(id, {VirtualInput, Point});
}

// The id is the hash of the watched stream's GUID, not of the analysis's own, which is why
// FindById cannot serve here.
CQVBubbleFilterAnalyseBasic* CollectorRegistry::FindAttached(uint32_t streamId, CollectorKind kind) const
{
    for (CQVBubbleFilterAnalyseBasic* filter : ListAnalyses(kind))
    {
        if (filter->GetStreamGUID().Hash() == streamId)
            return filter;
    }
    return nullptr;
}
