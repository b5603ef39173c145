#include "Bubble/Filters/Store/StoreWalker.h"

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

// A file that somebody deleted or ruined does not cut the store in two.
bool StoreWalker::EnterNeighbour(int direction)
{
    while (!Enter(m_table->GetNeighbour(*m_file, direction)))
    {
        if (m_health != StoreFile::Health::Corrupted)
            return false;
    }
    m_position = direction > 0 ? m_file->GetIndexFile().GetFirst() : m_file->GetIndexFile().GetLast();
    return true;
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

    // Seeking the next instant passes over all the records of the very time, however many they are and in however many files.
    const uint64_t sought = time + (direction > 0) - (direction < 0);
    if (!Enter(m_table->FindFileForTime(sought, direction)))
        return m_health == StoreFile::Health::Corrupted && direction != 0 && EnterNeighbour(direction);
    const CQVDataFile::TMatch match = m_file->SearchTime(direction < 0 ? time : sought);
    if (!Land(match))
        return false;
    if (direction == 0)
        return acceptExact || match.comparison != 0;
    const bool arrived = (match.comparison >= 0) == (direction > 0);
    return arrived || Step(direction);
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

bool StoreWalker::Step(int direction)
{
    if (direction == 0)
        return false;
    CQVDataFile& index = m_file->GetIndexFile();
    const auto stepInFile = [&] { return direction > 0 ? index.GetNext(m_position) : index.GetPrevious(m_position); };
    if (stepInFile())
        return true;

    // The writer may have added its last batch here just before it began the next file. Once that file shows, this one is final.
    if (direction > 0 && !m_table->GetNeighbour(*m_file, direction))
        return false;
    return stepInFile() || EnterNeighbour(direction);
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
