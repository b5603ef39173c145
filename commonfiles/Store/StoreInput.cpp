// How a store reads its input.
#include "Store/StoreInput.h"

#include "Store/QVBubbleFilterStore.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"

StoreInput::StoreInput(CQVBubbleFilterStore& store, StoreWriter& writer) : m_store(store), m_writer(writer)
{
    // The input holds only what is to be recorded. A store that comes into it, at its start or after a clear, takes it all from
    // the oldest key frame on: an event lets its whole pre-window out at once, and the first one may find the store still out.
    m_cursor.SetKeepsAll(true);
    m_cursor.SetStartsAtOldest(true);
}

void StoreInput::BeginReadingPublished()
{
    const std::lock_guard lock(m_readerMutex);
    m_readsPublished = true;
}

// The batch is placed and written under one hold of the writer's lock, the check of the file's path first.
void StoreInput::ReadPublished()
{
    const std::lock_guard lock(m_readerMutex);
    if (!m_readsPublished)
        return;
    const DistributorPtr input = m_store.GetInput(0);
    const StoreWriter::Held writer = m_writer.Lock();
    m_writer.CheckLinkWhenDue(writer);
    if (input)
    {
        while (RecordNextFrom(*input, true, writer))
        {
        }
    }
    m_writer.WriteBatch(writer);
}

bool StoreInput::Step()
{
    const std::lock_guard lock(m_readerMutex);
    {
        const StoreWriter::Held writer = m_writer.Lock();
        m_writer.CheckLinkWhenDue(writer);
    }
    const bool recorded = RecordNext();
    if (!recorded && m_writesEachBatch)
    {
        const StoreWriter::Held writer = m_writer.Lock();
        m_writer.WriteBatch(writer);
    }
    m_writer.Maintain();
    if (!recorded)
        m_writer.WakeForTimeouts();
    return recorded;
}

bool StoreInput::RecordNext(bool reportsLoss)
{
    const DistributorPtr input = m_store.GetInput(0);
    if (!input)
        return false;
    const StoreWriter::Held writer = m_writer.Lock();
    return RecordNextFrom(*input, reportsLoss, writer);
}

bool StoreInput::RecordNextFrom(const CQVBubbleDistributor& input, bool reportsLoss, const StoreWriter::Held& writer)
{
    if (m_buildOnly || m_writer.IsStalled(writer) || m_handedOver) // the input keeps what a failing disk cannot take yet
        return false;
    CQVBubble bubble;
    const CQVRingCursor before = m_handsOver ? m_cursor : CQVRingCursor();
    const bool read = m_store.ReadInput(input, bubble, m_cursor);
    if (read && m_handsOver && m_writer.BeginsFileWhole(writer, bubble))
    {
        m_cursor = before; // the next store reads it again, with what the cursor knew of a loss
        m_handedOver = true;
        return false;
    }
    m_lossPending |= m_cursor.TakeOvertaken() && reportsLoss;
    if (!read)
        return false;
    if (std::exchange(m_lossPending, false))
        ReportLoss(input, bubble.GetTime());
    m_lastReadTime = bubble.GetTime();
    m_writer.PlaceOrHold(writer, bubble);
    return true;
}

// Once a loss, when the store reads again and so knows how much is missing: from the last bubble that it kept to this one.
void StoreInput::ReportLoss(const CQVBubbleDistributor& input, uint64_t resumedAt)
{
    m_store.m_dataLost = true;
    const std::string stream = input.GetStreamGUID().ToString();
    const std::string name = m_store.GetName().empty() ? "" : " ('" + m_store.GetName() + "')";
    if (m_lastReadTime == 0 || resumedAt < m_lastReadTime)
    {
        QV_WARNING("storage", "store of stream '%s'%s lost data", stream.c_str(), name.c_str());
        return;
    }
    const double seconds = static_cast<double>(resumedAt - m_lastReadTime) / kFileTimePerSecond;
    QV_WARNING("storage", "store of stream '%s'%s lost data : %.2f s, from %s to %s", stream.c_str(), name.c_str(), seconds,
               FormatDateTime(m_lastReadTime, kDateSlashedMs, kInLocalTime).c_str(),
               FormatDateTime(resumedAt, kDateSlashedMs, kInLocalTime).c_str());
}

void StoreInput::Finish()
{
    const std::lock_guard lock(m_readerMutex);
    m_readsPublished = false;

    // The last seconds may be the ones that matter. The count ends the loop under a producer that goes on.
    const DistributorPtr input = m_store.GetInput(0);
    for (int left = input ? input->GetCount() : 0; left > 0 && RecordNext(); --left)
        m_writer.Maintain();
    if (!m_handedOver)
        m_writer.EndGroupAtStop(m_writer.Lock());
    m_store.CloseAndSealCurrentFile();
    m_cursor.LetGo(); // a stopped store must not hold its input back
    m_handsOver = false;
    m_handedOver = false;
}
