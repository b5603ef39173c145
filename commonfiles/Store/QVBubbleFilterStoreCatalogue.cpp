// What the builder and the upkeep answer for the store.
#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreBuilder.h"
#include "Store/StoreCatalogue.h"
#include "Store/StoreFileTable.h"
#include "Store/StoreUpkeep.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "platform/FileSystem.h"

bool CQVBubbleFilterStore::IsBuilt() const
{
    return m_builder->IsBuilt();
}

bool CQVBubbleFilterStore::BuildCatalogue()
{
    return m_builder->BuildCatalogue();
}

// For an owner that shares its thread with other work: it repeats the call until the answer is
// true, where BuildCatalogue holds the thread until the end.
bool CQVBubbleFilterStore::BuildCatalogueStep()
{
    return m_builder->BuildCatalogueStep();
}

// The folders are final here. A data store's override is given two roots and adds "index" and
// "data" to them before it calls this.
void CQVBubbleFilterStore::SetPaths(CQVGUID streamGUID, std::string_view indexFolder, std::string_view dataFolder,
                                    bool readEveryFile)
{
    m_upkeep->SetPaths(streamGUID, indexFolder, dataFolder, readEveryFile);
}

// Prepare calls this before each start, so a store that restarts lists its files anew.
void CQVBubbleFilterStore::ForgetFiles()
{
    m_upkeep->ForgetFiles();
}

void CQVBubbleFilterStore::SetRetention(uint32_t minutes)
{
    m_upkeep->SetRetention(minutes);
}

uint32_t CQVBubbleFilterStore::GetRetention() const
{
    return m_upkeep->GetRetention();
}

void CQVBubbleFilterStore::SetSizeLimit(uint32_t megabytes)
{
    m_upkeep->SetSizeLimit(megabytes);
}

uint32_t CQVBubbleFilterStore::GetSizeLimit() const
{
    return m_upkeep->GetSizeLimit();
}

void CQVBubbleFilterStore::SaveCatalogue(bool force)
{
    m_upkeep->SaveCatalogue(force);
}

// Marking deletes nothing: the files go in DeleteRemovedFiles, and GetBytesToDelete counts those
// that still wait.
bool CQVBubbleFilterStore::RemoveToSize(uint64_t bytes)
{
    return m_upkeep->RemoveToSize(bytes);
}

bool CQVBubbleFilterStore::RemoveBefore(uint64_t time, bool useFirstTime)
{
    return m_upkeep->RemoveBefore(time, useFirstTime);
}

std::optional<uint64_t> CQVBubbleFilterStore::GetNextRemovalTime() const
{
    return m_upkeep->GetNextRemovalTime();
}

uint64_t CQVBubbleFilterStore::MeasureRemovalBefore(uint64_t time, bool useFirstTime) const
{
    return m_upkeep->MeasureRemovalBefore(time, useFirstTime);
}

uint64_t CQVBubbleFilterStore::RemoveOldestFile()
{
    return m_upkeep->RemoveOldestFile();
}

uint64_t CQVBubbleFilterStore::GetBytesToDelete() const
{
    return m_upkeep->GetBytesToDelete();
}

std::optional<uint64_t> CQVBubbleFilterStore::GetNewestEndUpTo(uint64_t now) const
{
    return m_upkeep->GetNewestEndUpTo(now);
}

bool CQVBubbleFilterStore::RemoveEndedBefore(uint64_t time)
{
    return m_upkeep->RemoveEndedBefore(time);
}

// Asked of the file table, which has its own lock, and not through the upkeep.
std::vector<TRemovedFile> CQVBubbleFilterStore::TakeMarked()
{
    return m_table->TakeMarked();
}

std::optional<uint64_t> CQVBubbleFilterStore::GetNewestEarlierEnd() const
{
    return m_table->GetNewestEarlierEnd();
}

void CQVBubbleFilterStore::ShiftClock(int64_t shift, std::optional<int64_t> toOffsetMs, std::optional<uint64_t> beganBefore)
{
    // One hour is 36,000,000,000 units of shift. The table changes before the catalogue is marked:
    // in the other order, a save between the two could write the old times and leave the shift
    // unsaved.
    m_table->ShiftClock(shift, toOffsetMs, beganBefore);
    m_upkeep->MarkCatalogueDirty();
}

void CQVBubbleFilterStore::DeleteRemovedFiles()
{
    m_upkeep->DeleteRemovedFiles();
}

void CQVBubbleFilterStore::CloseIdleReadFiles()
{
    m_upkeep->CloseIdleReadFiles();
}

std::optional<TStoreRange> CQVBubbleFilterStore::GetRange() const
{
    return m_table->GetRange();
}

std::vector<TStoreFileInfo> CQVBubbleFilterStore::ListFiles() const
{
    std::vector<TFileInfo> files;
    // Each entry answers a list, as a data store's entry pairs an index file with a data file. The
    // lists are joined in the table's order, and a store without files gives an empty one.
    for (const StoreFilePtr& file : m_table->GetFiles())
        std::ranges::move(file->ListFiles(), std::back_inserter(files));
    return files;
}
