#include "Export/QVCopyExport.h"

#include "Bubble/Typed/QVBubbleAudio.h"
#include "System/IO/Files.h"
#include "System/IO/QVFile.h"

using CQVCopyExport = CQVBubbleExportManager::CQVCopyExport;

namespace
{

// The copy pauses this often, to leave the disk to the recordings.
constexpr size_t kBubblesBetweenPauses = 30;

// An errno could be taken for "finished", and means nothing to a client.
ExportStatus ToStatus(int error)
{
    switch (error)
    {
    case ENOSPC:
    case EDQUOT: return ExportStatus::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return ExportStatus::AccessDenied;
    default: return ExportStatus::WriteFault;
    }
}

int32_t GetPercent(uint64_t time, uint64_t begin, uint64_t end)
{
    return static_cast<int32_t>(100.0L * (std::clamp(time, begin, end) - begin) / (end - begin));
}

} // namespace

CQVCopyExport::CQVCopyExport(std::string_view threadName, std::string_view extension)
    : m_extension(extension), m_thread(threadName, [this] { return Step(); })
{
}

std::string CQVCopyExport::GetMarkerPath() const
{
    return GetFolder() + "." + GetFileName() + ".running";
}

void CQVCopyExport::StartJob(std::string_view folder, const TExportation& description, const std::vector<TSource>& sources)
{
    ChoosePlace(folder, description.name, m_extension);
    SetDescription(description);
    for (const TSource& source : sources)
        m_copies.push_back({.source = source, .position = {}});

    // The output is made here, under the manager's mutex, so that no other export can choose the same name.
    const int folderError = MakeDirectoryPath(GetFolder()) ? 0 : platform::LastError();
    CQVFile marker;
    if (!marker.Open(GetMarkerPath(), CQVFile::kWrite | CQVFile::kCreate))
    {
        m_ownsPlace = false;
        Report(ToStatus(folderError != 0 ? folderError : marker.GetLastError()), 0, 0);
        return;
    }
    m_open = true;
    if (const int error = OpenOutput())
    {
        End(ToStatus(error));
        m_ownsPlace = FileExists(GetFullPath());
        if (!m_ownsPlace)
            RemoveFile(GetMarkerPath());
    }
    else if (!m_thread.Start())
    {
        End(ExportStatus::Interrupted);
    }
}

bool CQVCopyExport::Load(std::string_view folder, std::string_view name)
{
    SetPlace(folder, name);
    const auto description = LoadOutput();
    if (!description && HasDamagedDescription())
    {
        ListAsDamaged(GetOutputSize());
        return true;
    }
    if (!description)
        return false;
    SetDescription(*description);
    if (FileExists(GetMarkerPath()))
        Report(ExportStatus::Interrupted, 0, GetOutputSize());
    else
        Report(ExportStatus::Finished, 100, GetOutputSize());
    return true;
}

bool CQVCopyExport::Step()
{
    const auto isBuilding = [](const TCopy& copy) { return copy.source.store->IsStarted() && !copy.source.store->IsBuilt(); };
    if (std::ranges::any_of(m_copies, isBuilding))
        return false;

    for (TCopy& copy : m_copies)
    {
        if (const int error = copy.done ? 0 : CopyNext(copy))
        {
            End(ToStatus(error));
            return false;
        }
    }
    if (std::ranges::all_of(m_copies, &TCopy::done))
    {
        // A client that asked for a span with nothing in it learns so, instead of finding a folder with a description alone.
        End(HoldsRecording() ? ExportStatus::Finished : ExportStatus::NothingRecorded);
        return false;
    }

    Report(ExportStatus::Running, GetProgress(), GetOutputSize());
    if (m_copiedSincePause < kBubblesBetweenPauses)
        return true;
    m_copiedSincePause = 0;
    return false;
}

// Whether any stream recorded something within the span, whatever the copy took around it to begin and end on whole frames.
bool CQVCopyExport::HoldsRecording() const
{
    return std::ranges::any_of(m_copies, [&](const TCopy& copy) { return HoldsRecording(copy); });
}

bool CQVCopyExport::HoldsRecording(const TCopy& copy) const
{
    const TExportation& description = GetDescription();
    CQVBubble bubble;
    const uint64_t before = description.begin > 0 ? description.begin - 1 : 0;
    return copy.source.store->ReadAt(before, 1, bubble).IsValid() && bubble.GetTime() < description.end;
}

int CQVCopyExport::CopyNext(TCopy& copy)
{
    CQVBubbleFilterStore& store = *copy.source.store;
    const TExportation& description = GetDescription();
    const bool isFirst = !copy.position.IsValid();
    // A stream with nothing within the span gives none of the frames around it, which would only lead into it or out of it.
    if (isFirst && !HoldsRecording(copy))
    {
        copy.done = true;
        copy.progress = 100;
        return 0;
    }
    CQVBubble bubble;
    if (isFirst)
        copy.position = FindFirst(store, bubble);
    const bool found = isFirst ? copy.position.IsValid() : store.ReadNext(copy.position, bubble);
    copy.done = !found || (!isFirst && bubble.GetTime() >= description.end);
    copy.progress = copy.done ? 100 : GetPercent(bubble.GetTime(), description.begin, description.end);
    m_copiedSincePause += found;
    if (found && IsAudioType(bubble.GetType()) && !CutAtEnd(bubble))
    {
        copy.done = true;
        copy.progress = 100;
        return 0;
    }
    return found ? WriteBubble(copy.source, bubble) : 0;
}

// The pictures of the beginning need the key frame that they follow: the export starts at the key frame at or before it, when
// the recording runs through the beginning from there, and otherwise at the first key frame after it. Other records start after
// the beginning.
TStorePosition CQVCopyExport::FindFirst(CQVBubbleFilterStore& store, CQVBubble& bubble) const
{
    constexpr uint64_t kUnitsPerSecond = 10'000'000;
    constexpr uint64_t kMaxKeyFrameLead = 60 * kUnitsPerSecond; // longer than any camera's key frame interval
    constexpr uint64_t kMaxFrameGap = 10 * kUnitsPerSecond;     // a longer one is a pause of the recording
    const uint64_t begin = GetDescription().begin;
    CQVBubble last;
    const bool runsThrough = store.ReadAt(begin + 1, -1, last).IsValid() && IsVideoType(last.GetType()) &&
                             begin - std::min(begin, last.GetTime()) <= kMaxFrameGap;
    if (runsThrough)
    {
        const TStorePosition key = store.SearchReference(begin + 1, -1, bubble);
        if (key.IsValid() && begin - std::min(begin, bubble.GetTime()) <= kMaxKeyFrameLead)
            return key;
    }
    return store.SearchReference(begin, 1, bubble);
}

// The pictures end with the first frame at or after the end, which is copied too. The sound ends at the end: a block that begins
// there or later is left out, one that runs past it is cut on a whole group of samples. A block of sound is stamped with its last
// sample.
bool CQVCopyExport::CutAtEnd(CQVBubble& bubble) const
{
    const uint64_t last = GetDescription().end;
    if (bubble.GetTime() <= last)
        return true;

    CQVBubbleAudio audio(bubble);
    const std::optional<TBubbleAudioFormat> format = audio.GetFormat();
    const std::optional<ByteSpan> samples = audio.GetSamples();
    const uint64_t bitsPerSecond = format && format->sampleRate > 0 && format->bitsPerSample > 0 && format->channels > 0
                                       ? uint64_t(format->sampleRate) * format->bitsPerSample * format->channels
                                       : 0;
    if (!samples || bitsPerSecond == 0)
        return false;
    constexpr uint64_t kUnitsPerSecond = 10'000'000;
    constexpr uint64_t kWholeGroup = 8; // samples whose codes fill whole bytes, whatever their bits
    const uint64_t duration = samples->size() * 8 * kUnitsPerSecond / bitsPerSecond;
    const uint64_t start = bubble.GetTime() > duration ? bubble.GetTime() - duration : 0;
    if (start >= last)
        return false;
    const uint64_t kept = (last - start) * uint64_t(format->sampleRate) / kUnitsPerSecond / kWholeGroup * kWholeGroup;
    const size_t keptBytes = std::min<size_t>(kept * format->bitsPerSample * format->channels / 8, samples->size());
    const uint64_t shift = bubble.GetTime() - last;
    audio.SetAudio(audio.GetType(), *format, samples->first(keptBytes));
    audio.SetTimes(last, bubble.GetLocalTime() - std::min(shift, bubble.GetLocalTime()));
    bubble = audio;
    return keptBytes > 0;
}

int32_t CQVCopyExport::GetProgress() const
{
    int32_t sum = 0;
    for (const TCopy& copy : m_copies)
        sum += copy.progress;
    return m_copies.empty() ? 0 : sum / static_cast<int32_t>(m_copies.size());
}

void CQVCopyExport::End(ExportStatus status)
{
    if (!std::exchange(m_open, false))
        return;
    const bool complete = status == ExportStatus::Finished || status == ExportStatus::NothingRecorded;
    if (const int error = CloseOutput(complete); error != 0 && complete)
        status = ToStatus(error);
    const bool ended = status == ExportStatus::Finished || status == ExportStatus::NothingRecorded;
    if (ended)
        RemoveFile(GetMarkerPath());
    Report(status, ended ? 100 : GetProgress(), GetOutputSize());
    m_copies.clear(); // lets go of the stores
    m_thread.RequestStop();
}

void CQVCopyExport::Finish()
{
    m_thread.Stop();
    End(ExportStatus::Interrupted);
}

void CQVCopyExport::DeleteOutput()
{
    Finish();
    if (!m_ownsPlace)
        return;
    RemoveOutput();
    if (FileExists(GetMarkerPath()) && !FileExists(GetFullPath()))
        RemoveFile(GetMarkerPath());
}
