// An export that copies recordings, one bubble of each stream in turn, on a thread of its own. A marker file lies beside it until
// it is complete, so that a later run can tell.
//
// QVExport.h has the owner and the locks. The output belongs to the job's thread while that runs. That thread writes through the
// functions of the most derived class, so delete interrupts the copy with Finish before any of the export's destructors runs
// (CQVStopFirst); the manager deletes its exports so, and a kind of export writes no destructor for that.
#pragma once

#include "Export/QVExport.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/Thread/QVStopFirst.h"

class CQVBubbleExportManager::CQVCopyExport : public CQVStopFirst, public CQVExport
{
public:
    struct TSource
    {
        CQVGUID streamGUID;
        std::string name;
        StorePtr store;
    };

    // An output that cannot be made ends the job with an error status.
    void StartJob(std::string_view folder, const TExportation& description, const std::vector<TSource>& sources);

    bool Load(std::string_view folder, std::string_view name) final;

protected:
    CQVCopyExport(std::string_view threadName, std::string_view extension);

    void Finish(); // interrupts the copy
    size_t GetSourceCount() const { return m_copies.size(); }

    virtual std::optional<TExportation> LoadOutput() = 0;
    virtual bool HasDamagedDescription() const { return false; } // for an output that LoadOutput refused
    virtual uint64_t GetOutputSize() const = 0;
    virtual void RemoveOutput() = 0;

    // Each answers 0 or an errno.
    virtual int OpenOutput() = 0;
    virtual int WriteBubble(const TSource& source, const CQVBubble& bubble) = 0;
    virtual int CloseOutput(bool complete) = 0;

    void StopBeforeDestroy() override { Finish(); }

private:
    struct TCopy
    {
        TSource source;
        TStorePosition position; // not valid before the first bubble
        bool done = false;
        int32_t progress = 0;
    };

    void DeleteOutput() final;
    std::string GetMarkerPath() const;
    bool Step();
    bool HoldsRecording() const;
    bool HoldsRecording(const TCopy& copy) const;
    int CopyNext(TCopy& copy);
    TStorePosition FindFirst(CQVBubbleFilterStore& store, CQVBubble& bubble) const;
    bool CutAtEnd(CQVBubble& bubble) const; // false for a block of sound that begins at the end or later
    int32_t GetProgress() const;
    void End(ExportStatus status);

    const std::string_view m_extension;
    std::vector<TCopy> m_copies;
    bool m_ownsPlace = true; // false when not even the marker could be made, so that another export may take the name
    bool m_open = false;
    size_t m_copiedSincePause = 0;
    CQVThread m_thread;
};
