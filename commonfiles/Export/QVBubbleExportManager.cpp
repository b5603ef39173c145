/*
 * Keeps the export jobs in one list behind one mutex and finds them by the GUID of the export or
 * of one of its files. Start fills the list from the folder, the start methods add to it, and Stop
 * empties it. Video and text exports share StartCopy, which needs the stores given to Start and
 * takes names and types from the collectors known at that moment. Pointers to jobs are used only
 * while the mutex is held, since RemoveExport and Stop destroy jobs.
 */
#include "Export/QVBubbleExportManager.h"

#include "Export/QVImageExport.h"
#include "Export/QVTextExport.h"
#include "Export/QVVideoExport.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/IO/Files.h"
#include "System/IO/QVFindFile.h"
#include "System/QVTime.h"
#include "System/Text/PathText.h"
#include "Video/QVJpeg.h"

namespace
{

struct TStreamType
{
    CollectorKind kind;
    std::string_view inVideo;
    std::string_view inText;
};

// Describe takes the first row of a kind, so a kind needs just one. VirtualInput and Point share
// "io", so the kind cannot be told from the type in a description.
constexpr std::array kStreamTypes{
    TStreamType{CollectorKind::Video, "video", ""},        TStreamType{CollectorKind::AudioIn, "audio-in", ""},
    TStreamType{CollectorKind::AudioOut, "audio-out", ""}, TStreamType{CollectorKind::VirtualInput, "io", "io"},
    TStreamType{CollectorKind::Point, "io", "io"},         TStreamType{CollectorKind::Till, "", "ticket"},
    TStreamType{CollectorKind::PlateReader, "", "plate"},  TStreamType{CollectorKind::Log, "", "log"}};

// Judges by the directory entry alone; the job stays blank until Load. Directories are tested
// first, so one named "a.jpg" counts as a video export. The endings are matched with their case,
// and a marker file, which ends in ".running", gives no job.
std::unique_ptr<CQVBubbleExportManager::CQVExport> MakeJobFor(const FoundFile& entry)
{
    if (entry.isDirectory)
        return entry.name.starts_with('.') ? nullptr : std::make_unique<CQVBubbleExportManager::CQVVideoExport>();
    if (entry.isLink)
        return nullptr;
    if (entry.name.ends_with(".jpg"))
        return std::make_unique<CQVBubbleExportManager::CQVImageExport>();
    if (entry.name.ends_with(".csv"))
        return std::make_unique<CQVBubbleExportManager::CQVTextExport>();
    return nullptr;
}

} // namespace

// Defined here, where the job classes are complete: the header only declares them, and the list of
// unique_ptr must be able to destroy them.
CQVBubbleExportManager::CQVBubbleExportManager() = default;
CQVBubbleExportManager::~CQVBubbleExportManager() = default;

bool CQVBubbleExportManager::Start(std::string_view folder, CQVBubbleStoreManager& stores)
{
    const std::string normalized = NormalizeDirectoryPath(folder);
    // Tested before the lock is taken, so a folder that cannot be used leaves the previous state
    // as it was.
    if (!MakeDirectoryPath(normalized) || !IsDirectory(normalized))
        return false;
    const auto state = m_state.Lock();
    state->folder = normalized;
    state->stores = &stores;
    // Comes after the folder is set, which it reads, and under the same lock, so that no caller
    // sees a half-filled list.
    state->LoadExports();
    return true;
}

void CQVBubbleExportManager::State::LoadExports()
{
    jobs.clear();
    for (const FoundFile& entry : FindFiles(folder))
    {
        // Load has the last word on whether the entry is an export. A copy export with a damaged
        // description still loads, and so is listed and can be removed.
        if (auto job = MakeJobFor(entry); job && job->Load(folder, entry.name))
            jobs.push_back(std::move(job));
    }
}

// The folder, the collectors and the player stay. Without stores, StartCopy refuses new exports
// until the next Start.
void CQVBubbleExportManager::Stop()
{
    const auto state = m_state.Lock();
    state->jobs.clear();
    state->stores = nullptr;
}

std::string CQVBubbleExportManager::GetPath() const
{
    return m_state.Lock()->folder;
}

void CQVBubbleExportManager::AddCollector(const RT_COLLECTOR& collector)
{
    m_state.Lock()->collectors.push_back(collector);
}

void CQVBubbleExportManager::RemoveAllCollectors()
{
    m_state.Lock()->collectors.clear();
}

void CQVBubbleExportManager::SetPlayer(ByteSpan program)
{
    m_state.Lock()->player.SetData(program);
}

std::optional<CQVGUID> CQVBubbleExportManager::StartImageExport(std::string_view name, const CQVBubble& bitmap, CQVJpeg* jpeg,
                                                                std::string* path)
{
    const auto state = m_state.Lock();
    auto job = std::make_unique<CQVImageExport>();
    // StartJob needs a picture to fill, even when the caller wants none.
    CQVJpeg unwanted;
    // The folder is tested first, so nothing is written before the first Start. A job that fails
    // here is destroyed and never listed.
    if (state->folder.empty() || !job->StartJob(state->folder, name, bitmap, jpeg ? *jpeg : unwanted))
        return std::nullopt;
    if (path)
        *path = job->GetState().path;
    return state->jobs.emplace_back(std::move(job))->GetExportGUID();
}

std::optional<CQVGUID> CQVBubbleExportManager::StartVideoExport(std::string_view folder, std::string_view name, uint64_t begin,
                                                                uint64_t end, std::span<const TExportStream> streams)
{
    return StartCopy(Form::Video, folder, name, begin, end, streams);
}

std::optional<CQVGUID> CQVBubbleExportManager::StartTextExport(std::string_view folder, std::string_view name, uint64_t begin,
                                                               uint64_t end, std::span<const TExportStream> streams)
{
    return StartCopy(Form::Text, folder, name, begin, end, streams);
}

// The span must not be empty, because the progress of a copy is divided by its length: with begin
// and end both 100 that would be a division by zero.
std::optional<CQVGUID> CQVBubbleExportManager::StartCopy(Form form, std::string_view folder, std::string_view name,
                                                         uint64_t begin, uint64_t end, std::span<const TExportStream> streams)
{
    const auto state = m_state.Lock();
    if (!state->stores || NormalizeDirectoryPath(folder).empty() || name.empty() || end <= begin || streams.empty() ||
        streams.size() > TExportation::kMaxStreams)
        return std::nullopt;

    TExportation description{NewGUID(), GetCurrentFileTime(), std::string(name), begin, end, {}};
    std::vector<CQVCopyExport::TSource> sources;
    for (const TExportStream& stream : streams)
    {
        // A stream is described even when no store is found for it. The reference holds for this
        // round only, as the next emplace_back may move the entries.
        const TExportation::TStream& entry = description.streams.emplace_back(state->Describe(form, stream));
        const StorePtr store = state->stores->FindStore(entry.streamGUID);
        // Streams that lead to the same store are copied once: asking twice for one GUID gives two
        // entries in the description but one source. With no source at all the job still starts,
        // finds nothing left to copy and ends as NothingRecorded.
        if (store && std::ranges::count(sources, store, &CQVCopyExport::TSource::store) == 0)
            sources.push_back({entry.streamGUID, entry.name, store});
    }

    std::unique_ptr<CQVCopyExport> job;
    if (form == Form::Video)
        job = std::make_unique<CQVVideoExport>(state->player);
    else
        job = std::make_unique<CQVTextExport>();
    // StartJob returns no result. If the output cannot be opened, the job's state says so; the job
    // is listed and its GUID returned all the same.
    job->StartJob(folder, description, sources);
    state->jobs.push_back(std::move(job));
    return description.guid;
}

// A stream without a collector is not refused: its entry keeps the GUIDs and has no name or type.
// The caller holds the mutex.
TExportation::TStream CQVBubbleExportManager::State::Describe(Form form, const TExportStream& stream) const
{
    TExportation::TStream entry{stream.streamGUID, {}, {}, form == Form::Video ? stream.linkGUID : CQVGUID()};
    const auto collector = std::ranges::find(collectors, stream.streamGUID, &RT_COLLECTOR::guid);
    if (collector == collectors.end())
        return entry;
    entry.name = collector->name;
    if (const auto type = std::ranges::find(kStreamTypes, collector->kind, &TStreamType::kind); type != kStreamTypes.end())
        entry.type = form == Form::Video ? type->inVideo : type->inText;
    return entry;
}

// Compares whole normalized paths, not beginnings. For the disk "/mnt/a/" it accepts "/mnt/a/" and
// "/mnt/a/export/", but not "/mnt/a/export/b/". GetPath locks the mutex, so this must not be
// called with it held.
bool CQVBubbleExportManager::AcceptsClientFolder(std::string_view folder, std::span<const std::string> offeredDisks) const
{
    const std::string wanted = NormalizeDirectoryPath(folder);
    const auto isOnOffer = [&](const std::string& disk) {
        const std::string root = NormalizeDirectoryPath(disk);
        return !root.empty() && (wanted == root || wanted == root + "export/");
    };
    // Before the first Start GetPath is empty, and without the first test an empty folder would
    // match it.
    return !wanted.empty() && (wanted == GetPath() || std::ranges::any_of(offeredDisks, isOnOffer));
}

// The result is borrowed and holds only as long as the caller keeps the mutex.
CQVBubbleExportManager::CQVExport* CQVBubbleExportManager::State::FindJob(CQVGUID exportGUID) const
{
    const auto found = std::ranges::find(jobs, exportGUID, &CQVExport::GetExportGUID);
    return found != jobs.end() ? found->get() : nullptr;
}

// Asks the jobs one after another for the file, so the cost grows with the number of exports.
CQVBubbleExportManager::CQVExport* CQVBubbleExportManager::State::FindJobOfFile(CQVGUID fileGUID) const
{
    const auto found = std::ranges::find_if(jobs, [fileGUID](const auto& job) { return job->GetFile(fileGUID).has_value(); });
    return found != jobs.end() ? found->get() : nullptr;
}

std::vector<RT_EXPORT_STATE> CQVBubbleExportManager::ListExports(const CQVUserRights& user) const
{
    const auto state = m_state.Lock();
    std::vector<RT_EXPORT_STATE> states;
    for (const auto& job : state->jobs)
    {
        if (job->CanAccess(user))
            states.push_back(job->GetState());
    }
    return states;
}

// Nothing means that there is no such export; an empty list means one without files. The paths on
// this machine are blanked, and GetExportFile is the call that gives them.
std::optional<std::vector<RT_FILE_ITEM>> CQVBubbleExportManager::ListExportFiles(CQVGUID exportGUID) const
{
    const auto state = m_state.Lock();
    const CQVExport* job = state->FindJob(exportGUID);
    if (!job)
        return std::nullopt;
    std::vector<RT_FILE_ITEM> files = job->ListFiles();
    for (RT_FILE_ITEM& file : files)
        file.path.clear();
    return files;
}

std::optional<RT_FILE_ITEM> CQVBubbleExportManager::GetExportFile(CQVGUID fileGUID) const
{
    const auto state = m_state.Lock();
    const CQVExport* job = state->FindJobOfFile(fileGUID);
    return job ? job->GetFile(fileGUID) : std::nullopt;
}

// An unknown export and a forbidden one both answer false, so the caller cannot tell them apart.
bool CQVBubbleExportManager::CanAccessExport(const CQVUserRights& user, CQVGUID exportGUID) const
{
    const auto state = m_state.Lock();
    const CQVExport* job = state->FindJob(exportGUID);
    return job && job->CanAccess(user);
}

bool CQVBubbleExportManager::CanAccessFile(const CQVUserRights& user, CQVGUID fileGUID) const
{
    const auto state = m_state.Lock();
    const CQVExport* job = state->FindJobOfFile(fileGUID);
    return job && job->CanAccess(user);
}

// Has three answers: nothing when no job lies at that name, otherwise true or false for the user's
// right. A caller must not take "nothing" for a refusal or a permission.
std::optional<bool> CQVBubbleExportManager::CanAccessFileNamed(const CQVUserRights& user, std::string_view fileName) const
{
    const auto state = m_state.Lock();
    const auto job =
        std::ranges::find_if(state->jobs, [&](const auto& candidate) { return candidate->LiesAt(state->folder, fileName); });
    return job == state->jobs.end() ? std::nullopt : std::optional((*job)->CanAccess(user));
}

// The use counts for the whole export, not for the single file, and each one needs its own
// ReleaseFileUse. A GUID that no export holds is ignored.
void CQVBubbleExportManager::AddFileUse(CQVGUID fileGUID)
{
    const auto state = m_state.Lock();
    if (CQVExport* job = state->FindJobOfFile(fileGUID))
        job->AddUse();
}

void CQVBubbleExportManager::ReleaseFileUse(CQVGUID fileGUID)
{
    const auto state = m_state.Lock();
    if (CQVExport* job = state->FindJobOfFile(fileGUID))
        job->ReleaseUse();
}

bool CQVBubbleExportManager::RemoveExport(CQVGUID exportGUID)
{
    const auto state = m_state.Lock();
    const auto job = std::ranges::find(state->jobs, exportGUID, &CQVExport::GetExportGUID);
    // Delete comes before the erase: when it refuses, the job stays in the list and the removal
    // can be tried again.
    if (job == state->jobs.end() || !(*job)->Delete())
        return false;
    state->jobs.erase(job);
    return true;
}
