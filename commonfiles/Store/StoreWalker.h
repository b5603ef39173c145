// Stands on one record of a store for the length of one read operation, and steps across files. It belongs to one thread.
// Only a move that answered true leaves it on a record. Where the writer cuts the file back under it (StoreFile::FindCutBubble),
// it follows the bubble that it stood on into the next file, and until that file holds it, nothing follows it yet.
#pragma once

#include "Store/StoreFileTable.h"

class StoreWalker
{
public:
    explicit StoreWalker(StoreFileTable* table) : m_table(table) {} // without a table it finds nothing
    StoreWalker(const StoreWalker&) = delete;
    StoreWalker& operator=(const StoreWalker&) = delete;
    ~StoreWalker() { Leave(); }

    [[nodiscard]] bool MoveTo(const TStorePosition& position);

    // To the first record after the time, or the last before it. Direction 0 ends on a neighbour; with it, the second form
    // also accepts a record of that very time.
    [[nodiscard]] bool SeekTime(uint64_t time, int direction) { return SeekTime(time, direction, false); }
    [[nodiscard]] bool SeekTimeOrExact(uint64_t time, int direction) { return SeekTime(time, direction, true); }

    [[nodiscard]] bool SeekBubble(CQVGUID guid);
    [[nodiscard]] bool SeekBeyondBubble(CQVGUID guid, int direction); // the bubble itself need not be recorded

    [[nodiscard]] bool Step(int direction);
    [[nodiscard]] bool StepToKeyFrame(int direction); // stays on one
    // From a position, as MoveTo then Step. When its file has left the table meanwhile, as when regulation removed it, the walk
    // goes on beside the position's bubble, in the file that followed it.
    [[nodiscard]] bool MoveBeside(const TStorePosition& position, int direction);

    // Reads the bubble here; a record that cannot be read is passed over, in the direction, across files. Direction 0 reads
    // only here.
    [[nodiscard]] bool ReadOn(int direction, CQVBubble& bubble);
    [[nodiscard]] bool ReadKeyFrameOn(int direction, CQVBubble& bubble); // the same, for key frames alone

    TStorePosition GetPosition() const;
    std::optional<TRecordKey> ReadKey();
    [[nodiscard]] bool ReadBubble(CQVBubble& bubble);
    void ReportDamage() const { m_file->ReportDamage(m_position); } // of the record here, which cannot be read

private:
    bool SeekTime(uint64_t time, int direction, bool acceptExact);
    bool SeekNearestTime(uint64_t time, int direction);
    std::optional<uint64_t> LandNearTime(uint64_t time, int direction); // in the file entered; answers the distance
    bool Enter(StoreFileUse file);
    bool EnterNeighbour(int direction);
    bool EnterNext(StoreFileUse file, int direction); // or a later one, past those that cannot be read
    void Leave();
    StoreFileUse TakeFile(); // leaves the file without letting it go
    bool Land(const CQVDataFile::TMatch& match);
    bool StepInFiles(int direction);
    bool FollowCut(); // to the bubble here, in the file that took it from this one; false, staying here, while none has it
    bool StepBesideCut(int direction);

    StoreFileTable* m_table;
    StoreFileUse m_file;
    StoreFile::Health m_health = StoreFile::Health::Unreadable;
    uint64_t m_position = TStorePosition::kNone;
};
