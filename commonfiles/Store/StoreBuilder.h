// The rebuild of one store: a one-shot thread, "CQVBubbleFilterStore builder", that lists the files of earlier runs and hands
// them to the store's file table oldest first, a few at a time, so that regulation can remove the oldest long before a large
// store is built. An owner that never starts the store runs the same steps on its own thread.
//
// The store owns it, starts it from the store's thread as that begins and stops it as that ends. Its build state belongs to
// whoever runs the steps, one thread at a time; the writer notes here the files that it makes meanwhile. Lock order: none of
// its own, but a leaf for the writer's files, while a step takes the upkeep lock (to save the catalogue) and the file table's.
#pragma once

#include "System/QVGUID.h"
#include "System/Thread/QVThread.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CQVBubbleFilterStore;
class StoreFile;
struct TStorePlace;

class StoreBuilder
{
public:
    explicit StoreBuilder(CQVBubbleFilterStore& store);

    bool Start() { return m_builder.Start(); }
    void Stop() { m_builder.Stop(); }

    bool IsBuilt() const { return m_built; }
    bool BuildCatalogue();     // all at once; false when the builder was asked to stop
    bool BuildCatalogueStep(); // reads a few files; true once built

    void NoteOwnFile(uint32_t number); // made by the writer; a build that has not ended must leave it alone
    void Forget();                     // while no step runs: the next step builds anew
    // While no step runs: whether the builds until one has ended read every file, and take from the catalogue only their clock's
    // shift.
    void SetReadsEveryFile(bool every) { m_readsEveryFile = every; }

private:
    // What the builder still has to read, oldest last.
    struct TBuild
    {
        std::vector<uint32_t> unread;
        std::unordered_map<uint32_t, CQVGUID> listedGUIDs; // of the files that disagree with the catalogue
        std::unordered_map<CQVGUID, int64_t> shifts;       // by file GUID, from the catalogue and its note
        bool upToDate = false;
    };

    // Of a file that the catalogue lists, for the order of reading.
    struct TListedEnd
    {
        uint64_t end = 0; // with the clock's shift
        CQVGUID fileGUID;
    };

    TBuild BeginBuild(const TStorePlace& place);
    void FinishBuild(bool upToDate);
    // Of the regular files. Anything else that bears a file's name (a pipe, a device, a directory) holds no recording and would
    // stand there for good: it is set aside. A link is left alone, since what it points to is someone's.
    std::optional<std::vector<uint32_t>> ListEarlierFiles(const TStorePlace& place) const;
    void SayLeftOut(const TStorePlace& place, const std::vector<uint32_t>& gone) const;
    std::vector<uint32_t> SortNewestFirst(const std::vector<uint32_t>& numbers, const TStorePlace& place,
                                          const std::unordered_map<uint32_t, TListedEnd>& listedEnds,
                                          const std::unordered_map<CQVGUID, int64_t>& shifts) const;
    void DeleteCorrupted(StoreFile& file) const;
    std::vector<std::shared_ptr<StoreFile>> ScanFiles(std::span<const uint32_t> numbers, const TStorePlace& place,
                                                      const TBuild& build) const;

    CQVBubbleFilterStore& m_store;
    std::atomic<bool> m_built{false}; // written by whoever runs the steps, and by Forget; read by any thread
    std::optional<TBuild> m_build;    // belongs to whoever runs the steps
    bool m_readsEveryFile = false;    // likewise, and to the store's owner while it is stopped

    mutable std::mutex m_ownMutex;             // a leaf
    std::unordered_set<uint32_t> m_ownNumbers; // written by the writer, read by the steps

    CQVThread m_builder; // last, so that it stops before what its steps use goes
};
