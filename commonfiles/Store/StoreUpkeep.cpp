// The upkeep of a store's files: their seals, the catalogue, their removal.
#include "Store/StoreUpkeep.h"

#include "Store/QVBubbleFilterStore.h"
#include "Store/StoreBuilder.h"
#include "Store/StoreCatalogue.h"
#include "Store/StoreFileTable.h"
#include "Store/StoreWriter.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/Text/PathText.h"

StoreUpkeep::StoreUpkeep(CQVBubbleFilterStore& store) : m_store(store), m_table(store.m_table.get()) {}

// The catalogue of a store that reads every file stays until the build replaces it: it still tells the clock's shift of each.
void StoreUpkeep::SetPaths(CQVGUID streamGUID, std::string_view indexFolder, std::string_view dataFolder, bool readEveryFile)
{
    const std::lock_guard upkeep(m_upkeep);
    ForgetFiles();
    m_store.m_writer->ClearWriteError();
    m_store.m_builder->SetReadsEveryFile(readEveryFile);

    const TStorePlace place{streamGUID, NormalizeDirectoryPath(indexFolder), NormalizeDirectoryPath(dataFolder)};
    MakeDirectoryPath(place.indexFolder);
    MakeDirectoryPath(place.dataFolder);
    m_store.SetPlace(place);
}

void StoreUpkeep::ForgetFiles()
{
    const std::lock_guard upkeep(m_upkeep);
    m_store.CloseAndSealCurrentFile();
    m_store.m_builder->Forget();
    m_catalogueDirty = false;
    m_shiftsWritten.reset();
    m_table->Clear();
}

// A file whose seal failed is tried again at the next upkeep, and stays out of the catalogue until then, so that a start that
// finds it unsealed mends it.
void StoreUpkeep::SealClosedFiles()
{
    const std::lock_guard upkeep(m_upkeep);
    std::vector<StoreFilePtr> files = m_store.m_writer->TakeUnsealed();
    std::erase_if(files, [this](const StoreFilePtr& file) {
        const int error = file->Seal(m_store.m_writer->IsFailing());
        if (error == ENOENT) // one that somebody deleted cannot be sealed any more
            return true;
        if (error != 0)
            m_store.m_writer->RaiseWriteError(error);
        return error == 0;
    });
    m_store.m_writer->ReturnUnsealed(files);
}

void StoreUpkeep::SaveCatalogue(bool force)
{
    const std::lock_guard upkeep(m_upkeep);
    // A stopped store that has not read all its files yet writes no catalogue, and a step of the clock that those files took on
    // would be lost with it, since the mark of the clocks already has it: the build ends first, and saves.
    if (!m_store.IsStarted() && !m_store.IsBuilt() && m_table->HasShiftForUnreadFiles())
    {
        QV_INFO("storage", "%s reads the rest of its files before it stops, so that they keep the clock's step",
                m_store.DescribeStream().c_str());
        m_store.BuildCatalogue();
    }
    const bool due = (force || m_store.IsBuilt()) && (m_catalogueDirty.exchange(false) || force);

    // Listed before they are sealed, so that the catalogue names no file that a power cut could still tear. The note of the
    // clock's shifts names those too: a file left out of the catalogue still keeps its real age.
    std::vector<TFileRecord> records = due ? m_table->GetClosedRecords() : std::vector<TFileRecord>();
    const std::string shifts = FormatClockShifts(records);
    SealClosedFiles();
    std::erase_if(records, [this](const TFileRecord& record) { return m_store.m_writer->IsUnsealed(record.number); });
    // A disk that refuses the recordings would mostly refuse the catalogue too, so a running store writes it once the writes
    // work again. A stopped one has no later turn: a disk that takes no batch of frames may still take a catalogue, and a
    // draft that fails leaves the previous catalogue whole.
    if (!due)
        return;
    if (m_store.m_writer->IsFailing() && m_store.IsStarted())
    {
        m_catalogueDirty = true;
        return;
    }
    const std::string folder = m_store.GetPlace().indexFolder;
    int error = WriteCatalogue(folder, records, m_store.m_kind == CQVBubbleFilterStore::Kind::Data);
    const bool ofCatalogue = error != 0;
    // Written when it changes, which is at a step of the clock and as the files that took one go; never newer than the catalogue.
    if (error == 0 && shifts != m_shiftsWritten)
    {
        error = WriteClockShifts(folder, shifts);
        if (error == 0)
            m_shiftsWritten = shifts;
    }
    const bool failedBefore = m_catalogueFailing.exchange(error != 0);
    if (error == 0)
        return;
    m_catalogueDirty = true;
    // Once until a catalogue is written again, and at a stop, which is the last word.
    if (failedBefore && m_store.IsStarted())
        return;
    if (ofCatalogue)
        QV_ERROR("storage", "%s could not write its catalogue at '%s' : error %d, %s", m_store.DescribeStream().c_str(),
                 folder.c_str(), error,
                 HasCatalogue(folder) ? "the previous one stays" : "there is none, and the next start reads the files");
    else
        QV_ERROR("storage",
                 "%s could not write the clock's shifts beside its catalogue at '%s' : error %d, the catalogue has them",
                 m_store.DescribeStream().c_str(), folder.c_str(), error);
}

bool StoreUpkeep::RemoveToSize(uint64_t bytes)
{
    const bool marked = m_table->MarkToRemove([bytes](const TFileRecord&, uint64_t total) { return total >= bytes; });
    if (marked)
        m_catalogueDirty = true;
    return marked;
}

namespace
{

// By the real time since the file was written, as the removal's order goes.
auto IsBefore(uint64_t time, bool useFirstTime)
{
    return
        [=](const TFileRecord& file, uint64_t) { return (useFirstTime ? file.GetShiftedFirst() : file.GetShiftedEnd()) < time; };
}

} // namespace

bool StoreUpkeep::RemoveBefore(uint64_t time, bool useFirstTime)
{
    const bool marked = m_table->MarkToRemove(IsBefore(time, useFirstTime));
    if (marked)
        m_catalogueDirty = true;
    return marked;
}

uint64_t StoreUpkeep::MeasureRemovalBefore(uint64_t time, bool useFirstTime) const
{
    return m_table->MeasureRemoval(IsBefore(time, useFirstTime));
}

uint64_t StoreUpkeep::RemoveOldestFile()
{
    uint64_t size = 0;
    bool taken = false;
    const bool marked = m_table->MarkToRemove([&](const TFileRecord& file, uint64_t) {
        size = taken ? size : file.size;
        return !std::exchange(taken, true);
    });
    if (!marked)
        return 0;
    m_catalogueDirty = true;
    return std::max<uint64_t>(size, 1);
}

std::optional<uint64_t> StoreUpkeep::GetNewestEndUpTo(uint64_t now) const
{
    return m_table->GetNewestEndUpTo(now);
}

bool StoreUpkeep::RemoveEndedBefore(uint64_t time)
{
    const bool marked = m_table->MarkEndedBefore(time);
    if (marked)
        m_catalogueDirty = true;
    return marked;
}

std::optional<uint64_t> StoreUpkeep::GetNextRemovalTime() const
{
    const auto oldest = m_table->GetOldestClosedRecord();
    return oldest ? std::optional(oldest->GetShiftedFirst()) : std::nullopt;
}

// Oldest first. A file that the disk refuses to delete stays marked, and goes at a later call, so that no file is left on the
// disk unseen by the regulation; it is said once, and once more when it goes.
void StoreUpkeep::DeleteRemovedFiles()
{
    const std::lock_guard upkeep(m_upkeep);
    std::vector<StoreFilePtr> refused;
    while (!CQVThread::IsCurrentStopRequested())
    {
        const StoreFilePtr file = m_table->PopRemovable();
        if (!file)
            break;
        const bool refusedBefore = file->HasFailedDelete();
        if (!refusedBefore)
            QV_INFO("storage", "delete file with id '%u' : '%s'", file->GetNumber(), file->GetFileGUID().ToString().c_str());
        if (!file->Delete())
        {
            if (!refusedBefore)
                QV_WARNING("storage", "file with id '%u' of %s could not be deleted : error %d, it is tried again",
                           file->GetNumber(), m_store.DescribeStream().c_str(), file->GetLastError());
            refused.push_back(file);
            continue;
        }
        if (refusedBefore)
            QV_INFO("storage", "file with id '%u' of %s deleted at last", file->GetNumber(), m_store.DescribeStream().c_str());
        for (const StoreFilePtr& before : refused)
            before->NoteRefusedAlone();
        m_store.m_writer->ForgetUnsealed(file); // a file that could not go may be sealed meanwhile, as any other
    }
    m_table->KeepRemoved(refused);
}

uint64_t StoreUpkeep::GetBytesToDelete() const
{
    return m_table->GetRemovedSize();
}

void StoreUpkeep::CloseIdleReadFiles()
{
    m_table->CloseIdleFiles();
}
