#include "Store/StoreWalker.h"

#include "System/Log.h"

void StoreWalker::Leave()
{
    if (m_health == StoreFile::Health::Good)
        m_file->TransferStats(m_table->GetFlow());
}

bool StoreWalker::Enter(StoreFileUse file)
{
    Leave();
    m_file = std::move(file);
    m_health = m_file ? m_file->OpenForRead() : StoreFile::Health::Unreadable;
    return m_health == StoreFile::Health::Good;
}

// A file that somebody deleted, ruined or closed to us does not cut the store in two.
bool StoreWalker::EnterNeighbour(int direction)
{
    return EnterNext(m_table->GetNeighbour(*m_file, direction), direction);
}

bool StoreWalker::EnterNext(StoreFileUse file, int direction)
{
    for (; file; file = m_table->GetNeighbour(*m_file, direction))
    {
        if (Enter(std::move(file)))
        {
            m_position = direction > 0 ? m_file->GetIndexFile().GetFirst() : m_file->GetIndexFile().GetLast();
            return true;
        }
    }
    return false;
}

StoreFileUse StoreWalker::TakeFile()
{
    Leave();
    m_health = StoreFile::Health::Unreadable;
    return std::exchange(m_file, {});
}

bool StoreWalker::Land(const CQVDataFile::TMatch& match)
{
    m_position = match.position;
    return m_position != CQVDataFile::kNoPosition;
}

bool StoreWalker::MoveTo(const TStorePosition& position)
{
    m_position = position.position;
    return m_table && position.IsValid() && Enter(m_table->FindFileByGUID(position.fileGUID));
}

bool StoreWalker::SeekTime(uint64_t time, int direction, bool acceptExact)
{
    if (!m_table || (direction > 0 && time == UINT64_MAX) || (direction < 0 && time == 0))
        return false;

    if (direction != 0)
        return SeekNearestTime(time, direction);
    if (!Enter(m_table->FindFileForTime(time, 0)))
        return false;
    const CQVDataFile::TMatch match = m_file->SearchTime(time);
    return Land(match) && (acceptExact || match.comparison != 0);
}

// A file's first and last times may enclose a hole where the clock was stepped, so each file that could hold the nearest record
// is searched, and the nearest record wins. Where files really overlap, both spanning the time with records within a second of
// the nearest, the later recording wins.
bool StoreWalker::SeekNearestTime(uint64_t time, int direction)
{
    constexpr uint64_t kOverlap = 10'000'000; // a second, in the unit of the times
    struct TCandidate
    {
        StoreFileUse file;
        bool spans = false;
        uint64_t position = 0;
        uint64_t distance = 0;
    };
    std::vector<TCandidate> candidates;
    for (StoreFileTable::TFoundFile& found : m_table->FindFilesAroundTime(time + (direction > 0) - (direction < 0)))
    {
        if (!Enter(std::move(found.file)))
            continue; // one that somebody deleted or ruined does not hide the others
        if (const auto distance = LandNearTime(time, direction))
            candidates.push_back({TakeFile(), found.spans, m_position, *distance});
    }
    if (candidates.empty())
        return false;

    TCandidate* chosen = &*std::ranges::min_element(candidates, {}, &TCandidate::distance);
    const uint64_t nearest = chosen->distance;
    for (TCandidate& candidate : candidates)
    {
        const bool overlaps = candidate.spans && candidate.distance - nearest <= kOverlap;
        if (overlaps && chosen->file->rank < candidate.file->rank)
            chosen = &candidate;
    }
    const uint64_t position = chosen->position;
    if (!Enter(std::move(chosen->file)))
        return false;
    m_position = position;
    return true;
}

// Seeking the next instant passes over all the records of the very time, however many they are.
std::optional<uint64_t> StoreWalker::LandNearTime(uint64_t time, int direction)
{
    const CQVDataFile::TMatch match = m_file->SearchTime(direction < 0 ? time : time + 1);
    if (!Land(match))
        return std::nullopt;
    CQVDataFile& index = m_file->GetIndexFile();
    const bool arrived = (match.comparison >= 0) == (direction > 0);
    if (!arrived && !(direction > 0 ? index.GetNext(m_position) : index.GetPrevious(m_position)))
        return std::nullopt;
    const auto key = m_file->ReadKey(m_position);
    if (!key || (direction > 0 ? key->time <= time : key->time >= time))
        return std::nullopt;
    return direction > 0 ? key->time - time : time - key->time;
}

bool StoreWalker::SeekBubble(CQVGUID guid)
{
    if (!m_table || !Enter(m_table->FindFileForBubble(guid, -1)))
        return false;
    const CQVDataFile::TMatch match = m_file->SearchBubble(guid);
    return Land(match) && match.comparison == 0;
}

bool StoreWalker::SeekBeyondBubble(CQVGUID guid, int direction)
{
    if (!m_table || !Enter(m_table->FindFileForBubble(guid, direction)))
        return false;
    const CQVDataFile::TMatch match = m_file->SearchBubble(guid);
    return Land(match) && (match.comparison * direction > 0 || Step(direction));
}

std::optional<TRecordKey> StoreWalker::ReadKey()
{
    const auto key = m_file->ReadKey(m_position);
    return key || !FollowCut() ? key : m_file->ReadKey(m_position);
}

bool StoreWalker::ReadBubble(CQVBubble& bubble)
{
    return m_file->ReadBubble(m_position, bubble) || (FollowCut() && m_file->ReadBubble(m_position, bubble));
}

// The record here went to the next file with the cut. Until the writer has placed it there again, the search finds it in the cut
// file itself, or in no file, and the walker stays where it was.
bool StoreWalker::FollowCut()
{
    const auto bubble = m_file->FindCutBubble(m_position);
    if (!bubble)
        return false;
    const uint64_t position = m_position;
    StoreFileUse cut = TakeFile();
    if (SeekBubble(*bubble) && !m_file->FindCutBubble(m_position))
        return true;
    Enter(std::move(cut));
    m_position = position;
    return false;
}

bool StoreWalker::Step(int direction)
{
    if (direction == 0)
        return false;
    return m_file->FindCutBubble(m_position) ? StepBesideCut(direction) : StepInFiles(direction);
}

// Back from a bubble that no file holds again yet, the walk goes on before the cut: those after it are not back either.
bool StoreWalker::StepBesideCut(int direction)
{
    if (FollowCut())
        return StepInFiles(direction);
    const auto kept = m_file->GetLastBeforeCut();
    if (direction > 0 || !kept)
        return false;
    m_position = *kept;
    return true;
}

bool StoreWalker::StepInFiles(int direction)
{
    CQVDataFile& index = m_file->GetIndexFile();
    const auto stepInFile = [&] { return direction > 0 ? index.GetNext(m_position) : index.GetPrevious(m_position); };
    if (stepInFile())
        return true;

    // The writer may have added its last batch here just before it began the next file. Once that file shows, this one is final.
    if (direction > 0 && !m_table->GetNeighbour(*m_file, direction))
        return false;
    return stepInFile() || EnterNeighbour(direction);
}

TStorePosition StoreWalker::GetPosition() const
{
    const auto key = m_file->ReadKey(m_position);
    return {m_file->GetFileGUID(), m_position, key ? key->guid : m_file->FindCutBubble(m_position).value_or(CQVGUID())};
}

bool StoreWalker::MoveBeside(const TStorePosition& position, int direction)
{
    if (!m_table || !position.IsValid() || direction == 0)
        return false;
    if (StoreFileUse file = m_table->FindFileByGUID(position.fileGUID))
    {
        m_position = position.position;
        return Enter(std::move(file)) ? Step(direction) : EnterNeighbour(direction);
    }
    const bool found = position.bubbleGUID.IsNull()
                           ? EnterNext(m_table->FindFileBeyondGUID(position.fileGUID, direction), direction)
                           : SeekBeyondBubble(position.bubbleGUID, direction);
    if (found)
        QV_INFO("storage", "file '%s' left while it was read : reading goes on in '%s'", position.fileGUID.ToString().c_str(),
                m_file->GetFileGUID().ToString().c_str());
    return found;
}

bool StoreWalker::ReadOn(int direction, CQVBubble& bubble)
{
    while (!ReadBubble(bubble))
    {
        m_file->ReportDamage(m_position);
        if (!Step(direction))
            return false;
    }
    return true;
}

bool StoreWalker::ReadKeyFrameOn(int direction, CQVBubble& bubble)
{
    while (StepToKeyFrame(direction))
    {
        if (ReadBubble(bubble))
            return true;
        m_file->ReportDamage(m_position);
        if (!Step(direction))
            break;
    }
    return false;
}

bool StoreWalker::StepToKeyFrame(int direction)
{
    for (auto key = ReadKey(); key; key = ReadKey())
    {
        if (key->keyFrame)
            return true;
        if (!Step(direction))
            break;
    }
    return false;
}
