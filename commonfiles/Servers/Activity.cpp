/*
 * Decodes stored records into pictures and walks a store record by record, giving a visitor the
 * mean change of each neighbouring pair. Start places the scan on its first record and has to
 * succeed before Run. Run then alternates between Advance, which shifts the current record into
 * the previous one, and CompareLast, which measures the two. Both records and the position stay in
 * the scan between calls, so once it has advanced, a further Run goes on with the next record.
 */
#include "Servers/Activity.h"

#include "Store/QVBubbleFilterStore.h"
#include "System/Buffer/ByteIO.h"
#include "System/Thread/QVThread.h"
#include "System/Values/QVMask.h"
#include "Video/ImageDifference.h"

namespace
{

// Three 32-bit fields, format, width and height, stand before the pixels.
constexpr size_t kHeaderSize = 12;

} // namespace

std::optional<TActivityImage> TActivityImage::Read(ByteSpan payload)
{
    if (payload.size() < kHeaderSize)
        return std::nullopt;
    ByteReader reader(payload);
    TActivityImage image;
    image.format = static_cast<int32_t>(reader.U32());
    image.width = static_cast<int32_t>(reader.U32());
    image.height = static_cast<int32_t>(reader.U32());
    const auto isSide = [](int32_t side) { return side >= 1 && side <= kMaxSide; };
    if (!isSide(image.width) || !isSide(image.height))
        return std::nullopt;
    // The sides are checked first, which bounds this at 3 x 4096 x 4096 = 50331648 bytes. A
    // picture of 320 x 240 needs 230400.
    const size_t size = size_t{3} * static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    // Cannot wrap below zero, since a payload shorter than the header has already been refused.
    // Bytes beyond the pixels are ignored.
    if (payload.size() - kHeaderSize < size)
        return std::nullopt;
    image.pixels = payload.subspan(kHeaderSize, size);
    return image;
}

std::optional<int> CompareActivity(const CQVMask& mask, const TActivityImage& current, const TActivityImage& previous)
{
    if (current.width != previous.width || current.height != previous.height)
        return std::nullopt;
    CQVBuffer rendered;
    mask.Render(current.width, current.height, rendered);
    CQVBuffer difference;
    TColor level = 0;
    if (!ComputeMaskedDifference(current.width, current.height, CQVBuffer(current.pixels), CQVBuffer(previous.pixels), rendered,
                                 difference, level))
        return std::nullopt;
    return GetColorMean(level);
}

ActivityScan::ActivityScan(CQVBubbleFilterStore& store, const CQVMask& mask, int direction)
    : m_store(store), m_mask(mask), m_direction(direction > 0 ? 1 : -1)
{
}

bool ActivityScan::Start(uint64_t time)
{
    m_hasPrevious = false;
    m_position = m_store.ReadAt(time, m_direction, m_current);
    return m_position.IsValid();
}

bool ActivityScan::Advance()
{
    // Previous means read before, not earlier in time: in a backward scan it is the later record.
    m_previous = m_current;
    m_hasPrevious = true;
    return m_direction > 0 ? m_store.ReadNext(m_position, m_current) : m_store.ReadPrevious(m_position, m_current);
}

// The later of the two in time decides whether the pair is compared: a picture from before a run of motion is not.
std::optional<int> ActivityScan::CompareLast() const
{
    const std::optional<TActivityImage> current = TActivityImage::Read(m_current.GetPayload());
    const std::optional<TActivityImage> previous = TActivityImage::Read(m_previous.GetPayload());
    if (!current || !previous)
        return std::nullopt;
    // Read backwards, a record of time 20 comes before one of time 10, so the previous one
    // decides.
    const TActivityImage& later = m_direction > 0 ? *current : *previous;
    if (later.format != TActivityImage::Motion)
        return std::nullopt;
    return CompareActivity(m_mask, *current, *previous);
}

ActivityScan::End ActivityScan::Run(uint32_t budgetMs, const Visitor& visit)
{
    const CQVTimeout budget(budgetMs);
    // The first record has no neighbour yet, so the visitor gets it without a level.
    if (!m_hasPrevious && visit(m_current, std::nullopt))
        return End::Found;
    while (true)
    {
        // Stop and budget are looked at between records only, so a single slow read or visit can
        // overrun the budget. When both apply, the stop is what gets reported.
        if (CQVThread::IsCurrentStopRequested())
            return End::Stopped;
        if (budget.IsExpired())
            return End::OutOfTime;
        if (!Advance())
            return End::Exhausted;
        if (visit(m_current, CompareLast()))
            return End::Found;
    }
}
