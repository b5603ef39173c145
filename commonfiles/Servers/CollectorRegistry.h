// A server's copy of the collector list, and the look-ups that turn a client's GUID, or the 32-bit id that some protocols use in
// its place (`CQVGUID::Hash`), into a live object. Each answers from the first record that matches, in the order of the list,
// and null or an empty text when none does. It is shared by every client server.
//
// The application refills it while the server is stopped, so the objects outlive every connection. Any thread may look up. The
// registry's lock is a leaf: an object that it finds is asked anything, an analysis its stream included, once the lock is let
// go, so it may be taken under any other lock.
#pragma once

#include "Bubble/Collector.h"

#include <mutex>
#include <vector>

class CQVAutomate;
class CQVBubbleFilterAnalyseBasic;
class CQVIOBasic;
class CQVPTZPosition;
class CQVPTZRondeVCam;
class CQVTicketCaisse;

class CollectorRegistry
{
public:
    void SetAutomate(const CQVAutomate* automaton) { m_automaton = automaton; } // it keeps the histories of the I/O points

    void Add(const RT_COLLECTOR& record);
    void Clear();
    std::vector<RT_COLLECTOR> GetRecords() const;

    std::string GetCollectorName(CQVGUID guid) const;
    CQVObject* FindCollectorObject(CQVGUID guid, CollectorKind kind) const;

    DistributorPtr GetDistributor(CQVGUID guid) const;          // of any source that publishes bubbles
    DistributorPtr GetSecondaryDistributor(CQVGUID guid) const; // of a camera's second stream
    std::shared_ptr<CQVBubbleImageBuffer> GetImageBuffer(CQVGUID guid) const;
    RT_VIDEO_COLLECTOR_ACCESS* GetVideoAccess(CQVGUID guid) const;
    CQVFluxBasic* GetStreamObject(CQVGUID guid) const; // video or audio
    CQVIOBasic* GetVirtualInput(CQVGUID guid) const;
    CQVIOBasic* GetIOPoint(CQVGUID guid) const;
    CQVTicketCaisse* GetTicketSource(CQVGUID guid) const;
    CQVPTZPosition* GetPreset(CQVGUID guid) const;
    CQVPTZRondeVCam* GetGuardTour(CQVGUID guid) const;
    CQVBubbleFilterAnalyseBasic* FindAnalysis(CQVGUID streamGUID, CollectorKind kind) const;

    // By 32-bit id. Two GUIDs may share an id, so a caller that checked rights on the object found goes on with its GUID.
    RT_VIDEO_COLLECTOR_ACCESS* FindVideo(uint32_t id) const;
    CQVIOBasic* FindIO(uint32_t id) const;                                                  // a virtual input or another point
    CQVBubbleFilterAnalyseBasic* FindAttached(uint32_t streamId, CollectorKind kind) const; // the filter that analyses it

private:
    template <class T>
    T* Find(CQVGUID guid, std::initializer_list<CollectorKind> kinds) const;
    template <class T>
    T* FindById(uint32_t id, std::initializer_list<CollectorKind> kinds) const;
    std::vector<CQVBubbleFilterAnalyseBasic*> ListAnalyses(CollectorKind kind) const;

    const CQVAutomate* m_automaton = nullptr;
    mutable std::mutex m_mutex;
    std::vector<RT_COLLECTOR> m_records;
};
