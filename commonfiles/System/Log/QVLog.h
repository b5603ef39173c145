// The event journal (system.log, docs/formats/event-journal.md): a file of fixed size whose newest record overwrites the oldest.
// The application owns it, and opens and closes it on one thread. Any thread may add and query. Adding only queues the record;
// the thread "CQVLog" writes the queue at most once a second, or sooner in a burst, and sleeps while it is empty. The thread is
// its last member: destroyed first, it writes what is still queued while the file is open.
// Lock order: the disk, then the queue (checked, OrderedMutex.h).
#pragma once

#include "System/QVTime.h"
#include "System/Thread/OrderedMutex.h"
#include "System/Thread/QVThread.h"
#include "platform/Deadline.h"
#include "platform/File.h"

#include <mutex>
#include <optional>
#include <vector>

// One record. The file keeps 32 bytes of the source, 160 of the comment and 16 of each of the others. Times are UTC FILETIMEs.
struct CQVLogItem
{
    uint64_t time = 0;
    std::string source{};
    std::string category{};
    std::string subCategory{};
    std::string qualifier{};
    std::string comment{};
    std::optional<uint64_t> endTime{};
};

struct TLogQuery
{
    static constexpr int kNoLimit = -1;

    int count = kNoLimit;

    // "*" matches anything; any other text must equal the stored one.
    std::string source = "*";
    std::string category = "*";
    std::string subCategory = "*";
    std::string qualifier = "*";

    std::optional<uint64_t> start{}; // the walk begins at the newest record that is not later; by default at the newest of all
    bool forward = false;            // towards newer records
};

class CQVLog : public CQVObject
{
public:
    static constexpr size_t kQueueCapacity = 1024;
    static constexpr int kMaxSlotCount = 7'456'540; // the file's size must fit 31 bits

    CQVLog();

    std::string_view GetClassName() const override { return "CQVLog"; }

    // A file of another size, or that is no journal, is made anew.
    [[nodiscard]] bool Open(std::string_view path, int slotCount);
    void Close();

    // These stamp the record with the present time. It is dropped when the journal is closed or the queue is full.
    void Add(std::string_view source, std::string_view category, std::string_view subCategory, std::string_view qualifier,
             std::string_view comment);
    void AddWithEnd(std::string_view source, std::string_view category, std::string_view subCategory, std::string_view qualifier,
                    std::string_view comment, const CQVTime& endTime);
    void AddItem(CQVLogItem item);

    void Flush(); // writes the queue on the caller's thread

    // Of what has been written; the newest first, whatever the direction.
    std::vector<CQVLogItem> Query(const TLogQuery& query = {}) const;
    [[nodiscard]] bool ExportCsv(std::string_view path) const;

private:
    // The file, and the slot that the next record takes.
    struct Disk
    {
        bool Prepare(std::string_view path);
        bool Fill();
        int FindWriteSlot() const;
        bool WriteEndMarker();

        platform::File file;
        int slotCount = 0;
        int writeSlot = 0;
    };

    int FindStartSlot(const Disk& disk, std::optional<uint64_t> start) const;
    void SetAccepting(bool accepting);
    bool WriterStep();

    Guarded<Disk, LockLevel::JournalDisk> m_disk;

    struct Queue
    {
        bool accepting = false;
        std::vector<CQVLogItem> items;
        CQVTime lastStamp;
    };
    Guarded<Queue, LockLevel::JournalQueue> m_queue;

    platform::Deadline m_nextWrite{0}; // the writer's own
    CQVThread m_writer;
};
