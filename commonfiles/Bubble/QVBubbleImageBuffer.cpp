#include "Bubble/QVBubbleImageBuffer.h"

#include "Bubble/ImageConversion.h"
#include "System/Thread/QVThread.h"
#include "Video/QVJpeg.h"
#include "Video/QVPicture.h"
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <ranges>

namespace
{

constexpr int kWidestUnreduced = 720;
constexpr int kReducedWidth = 640;
constexpr size_t kLeastCapacity = 2;

std::atomic<bool> g_memorySaving{false};

int GetReductionFactor(int width)
{
    return width > kWidestUnreduced ? GetFactorToFit(width, kReducedWidth) : 1;
}

} // namespace

// One image, in the forms that it has so far. It starts with one of the two full ones.
class CQVBubbleImageBuffer::Slot
{
public:
    using Form = std::optional<CQVBubble>;

    Slot(const CQVBubble& bubble, bool memorySaving) : m_time(bubble.GetTime()), m_caching(!memorySaving)
    {
        if (bubble.GetType() == BubbleType::Jpeg)
            m_jpeg = bubble;
        else if (IsUncodedJpeg(bubble))
            KeepUncodedJpeg(bubble, memorySaving);
        else if (bubble.GetType() == BubbleType::Bitmap && memorySaving)
            m_jpeg = BitmapToJpeg(bubble);
        else if (bubble.GetType() == BubbleType::Bitmap)
            m_bitmap = bubble;
    }

    uint64_t GetTime() const { return m_time; }

    Form Convert(Conversion convert)
    {
        const std::lock_guard lock(m_mutex);
        return (this->*convert)();
    }

    Form GetBitmap() { return m_bitmap || !Jpeg() ? m_bitmap : Keep(m_bitmap, JpegToBitmap(*m_jpeg, 0)); }

    Form GetJpeg() { return Jpeg() || !m_bitmap ? m_jpeg : Keep(m_jpeg, BitmapToJpeg(*m_bitmap)); }

    Form GetBitmapReduced()
    {
        if (m_reducedBitmap)
            return m_reducedBitmap;
        if (!m_bitmap && m_reducedJpeg)
            return Keep(m_reducedBitmap, JpegToBitmap(*m_reducedJpeg, 0));
        if (!m_bitmap && Jpeg())
        {
            const auto factor = static_cast<unsigned>(GetReductionFactor(GetJpegWidth(*m_jpeg)));
            const int scale = std::min(std::countr_zero(factor), CQVJpeg::kMaxScale);
            return Keep(m_reducedBitmap, JpegToBitmap(*m_jpeg, scale, static_cast<int>(factor >> scale)));
        }
        const Form full = GetBitmap();
        return full ? Keep(m_reducedBitmap, ReduceBitmap(*full, GetReductionFactor(CQVBubbleBitmap(*full).GetWidth()))) : full;
    }

    // For a reader that takes its own pixels from the picture: a JPEG stays one, and is decoded only at the scale that the
    // reader asks for. A JPEG yet to be coded is coded only if the reader needs more than its eighth.
    Form GetPictureReduced()
    {
        if (m_uncoded && !m_bitmap && !m_reducedBitmap)
            return ReduceBitmap(*m_uncoded, GetReductionFactor(CQVBubbleBitmap(*m_uncoded).GetWidth()));
        if (m_bitmap || m_reducedBitmap || !Jpeg())
            return GetBitmapReduced();
        auto jpeg = std::make_shared<CQVJpeg>();
        if (!CQVBubbleJpeg(*m_jpeg).GetImage(*jpeg))
            return std::nullopt;
        const TImageSize full{jpeg->GetWidth(), jpeg->GetHeight()};
        const auto factor = static_cast<float>(GetReductionFactor(full.width));
        CQVBubbleBitmap picture(*m_jpeg);
        picture.SetPicture(std::make_shared<const CQVPicture>(std::move(jpeg), GetReducedSize(full, factor)));
        return picture;
    }

    Form GetJpegReduced()
    {
        if (!m_reducedJpeg)
            m_reducedJpeg = MakeJpegReduced();
        return m_reducedJpeg;
    }

private:
    static bool IsUncodedJpeg(const CQVBubble& bubble)
    {
        const TPicturePtr picture = bubble.GetType() == BubbleType::Bitmap ? CQVBubbleBitmap(bubble).GetPicture() : nullptr;
        return picture && picture->IsUncodedJpeg();
    }

    // Such a picture is its JPEG file to every reader, once coded; saving memory, the file is all that is kept, at once.
    void KeepUncodedJpeg(const CQVBubble& bubble, bool memorySaving)
    {
        m_uncoded = bubble;
        if (!memorySaving)
            return;
        Jpeg();
        m_uncoded.reset();
    }

    // The JPEG form, coded from the uncoded one the first time it is needed.
    const Form& Jpeg()
    {
        if (m_jpeg || !m_uncoded)
            return m_jpeg;
        const std::shared_ptr<const CQVJpeg> file = CQVBubbleBitmap(*m_uncoded).GetPicture()->GetJpeg();
        if (file)
        {
            CQVBubbleJpeg jpeg(*m_uncoded);
            jpeg.SetImage(*file);
            m_jpeg = jpeg;
        }
        return m_jpeg;
    }

    Form Keep(Form& cache, Form made) const
    {
        if (m_caching)
            cache = made;
        return made;
    }

    Form MakeJpegReduced()
    {
        if (m_reducedBitmap || m_bitmap)
        {
            const Form bitmap = GetBitmapReduced();
            return bitmap ? BitmapToJpeg(*bitmap) : bitmap;
        }
        if (!Jpeg())
            return std::nullopt;
        const auto factor = static_cast<unsigned>(GetReductionFactor(GetJpegWidth(*m_jpeg)));
        return factor == 1 ? m_jpeg : ShrinkJpeg(*m_jpeg, std::min(std::countr_zero(factor), CQVJpeg::kMaxScale));
    }

    const uint64_t m_time;
    const bool m_caching;
    std::mutex m_mutex;
    Form m_bitmap;
    Form m_reducedBitmap;
    Form m_jpeg;
    Form m_reducedJpeg;
    Form m_uncoded; // a bitmap whose picture is a JPEG file that may be yet to be coded: see Jpeg()
};

void CQVBubbleImageBuffer::SetMemorySaving(bool on)
{
    g_memorySaving = on;
}

void CQVBubbleImageBuffer::Reset()
{
    const std::lock_guard lock(m_mutex);
    m_slots.clear();
    m_delayed.reset();
    m_before = 0;
    m_after = 0;
    m_framesWaiting = false;
}

void CQVBubbleImageBuffer::SetDepth(uint32_t before, uint32_t after)
{
    const std::lock_guard lock(m_mutex);
    if (before > m_before || after > m_after)
        m_delayed.reset();
    m_before = std::max(m_before, before);
    m_after = std::max(m_after, after);
}

size_t CQVBubbleImageBuffer::GetCapacity() const
{
    return std::max(size_t{m_before} + m_after + 1, kLeastCapacity);
}

void CQVBubbleImageBuffer::Add(const CQVBubble& bubble)
{
    auto slot = std::make_shared<Slot>(bubble, g_memorySaving);
    std::unique_lock lock(m_mutex);
    const uint64_t newestBefore = m_slots.empty() ? 0 : m_slots.back()->GetTime();
    if (m_slots.size() == GetCapacity())
        m_slots.pop_front();
    m_slots.push_back(std::move(slot));
    ++m_newest;
    if (m_slots.size() == GetCapacity())
        m_delayed = m_slots[m_slots.size() - 1 - m_after];
    const bool delayedDue = IsDelayedDue(newestBefore);
    lock.unlock();
    m_added.Notify();
    if (delayedDue)
        m_delayedDue.Notify();
}

bool CQVBubbleImageBuffer::IsDelayedDue(uint64_t newestBefore) const
{
    if (!m_delayed)
        return false;
    if (m_delayedReaders.empty() || m_slots.back()->GetTime() < newestBefore)
        return true;
    return std::ranges::any_of(m_delayedReaders,
                               [&](const DelayedReader& reader) { return reader.time <= m_delayed->GetTime(); });
}

bool CQVBubbleImageBuffer::GetLast(Conversion convert, CQVBubble& target, Sequence& seen) const
{
    std::unique_lock lock(m_mutex);
    m_newestAskedMs = platform::TickMs();
    CatchUp(lock);
    if (m_slots.empty() || seen == m_newest)
        return false;
    seen = m_newest;
    const std::shared_ptr<Slot> slot = m_slots.back();
    lock.unlock();

    const Slot::Form image = slot->Convert(convert);
    if (!image)
        return false;
    target = *image;
    target.SetKeyFrame(true);
    return true;
}

bool CQVBubbleImageBuffer::HasImage() const
{
    const std::lock_guard lock(m_mutex);
    return !m_slots.empty();
}

bool CQVBubbleImageBuffer::GetLastJpeg(CQVBubble& target, Sequence& seen) const
{
    return GetLast(&Slot::GetJpeg, target, seen);
}

bool CQVBubbleImageBuffer::GetLastJpegReduced(CQVBubble& target, Sequence& seen) const
{
    return GetLast(&Slot::GetJpegReduced, target, seen);
}

bool CQVBubbleImageBuffer::GetLastBitmap(CQVBubble& target, Sequence& seen) const
{
    return GetLast(&Slot::GetBitmap, target, seen);
}

bool CQVBubbleImageBuffer::GetLastBitmapReduced(CQVBubble& target, Sequence& seen) const
{
    return GetLast(&Slot::GetBitmapReduced, target, seen);
}

bool CQVBubbleImageBuffer::GetDelayed(const void* reader, uint64_t& time, CQVBubble& target, uint64_t spacing) const
{
    std::unique_lock lock(m_mutex);
    const int64_t now = platform::TickMs();
    ForgetSilentReaders(now);
    std::erase_if(m_delayedReaders, [&](const DelayedReader& other) { return other.reader == reader; });
    m_delayedReaders.push_back({reader, time, std::max<uint64_t>(spacing, 1), now});
    const std::shared_ptr<Slot> slot = m_delayed;
    lock.unlock();
    if (!slot || slot->GetTime() < time)
        return false;

    const Slot::Form image = slot->Convert(&Slot::GetPictureReduced);
    if (!image)
        return false;
    target = *image;
    time = slot->GetTime();

    // Until it asks again, the reader wants nothing before the next image that it would take.
    lock.lock();
    if (const auto asked = std::ranges::find(m_delayedReaders, reader, &DelayedReader::reader); asked != m_delayedReaders.end())
        asked->time = std::max(asked->time, time + asked->spacing);
    return true;
}

void CQVBubbleImageBuffer::ForgetSilentReaders(int64_t now) const
{
    std::erase_if(m_delayedReaders, [&](const DelayedReader& reader) { return now - reader.askedMs >= kReaderPatienceMs; });
    if (m_newestAskedMs && now - *m_newestAskedMs >= kReaderPatienceMs)
        m_newestAskedMs.reset();
}

// Frames come in the order in which they are decoded, and their times only grow; every image is an earlier frame. A frame
// earlier than the newest image therefore means that the clock was set back, which the readers have yet to see.
bool CQVBubbleImageBuffer::MayTake(uint64_t time) const
{
    const std::lock_guard lock(m_mutex);
    ForgetSilentReaders(platform::TickMs());
    if (m_newestAskedMs || m_delayedReaders.empty() || (!m_slots.empty() && time < m_slots.back()->GetTime()))
        return true;
    return std::ranges::any_of(m_delayedReaders, [&](const DelayedReader& reader) { return MayTake(reader, time); });
}

// An image that is or will be the delayed one, and that the reader may take, is shown before any frame still to come. The
// reader takes it or one before it, and asks next for that image's time plus its spacing.
bool CQVBubbleImageBuffer::MayTake(const DelayedReader& reader, uint64_t time) const
{
    if (time < reader.time)
        return false;
    if (!m_delayed || time - reader.time >= reader.spacing)
        return true;
    const auto waiting = m_slots.end() - m_after - 1;
    return std::none_of(waiting, m_slots.end(), [&](const auto& slot) { return slot->GetTime() >= reader.time; });
}

bool CQVBubbleImageBuffer::MayWait(std::span<const uint64_t> times) const
{
    const std::lock_guard lock(m_mutex);
    ForgetSilentReaders(platform::TickMs());
    if (times.empty())
        return true;
    if (m_newestAskedMs || m_delayedReaders.empty() || !m_delayed || times.front() < m_slots.back()->GetTime() ||
        !std::ranges::is_sorted(times))
        return false;
    const uint64_t soonest = std::ranges::min(m_delayedReaders | std::views::transform(&DelayedReader::time));
    const uint64_t shortest = std::ranges::min(m_delayedReaders | std::views::transform(&DelayedReader::spacing));
    if (times.back() - times.front() >= shortest)
        return false;

    // Each image added moves the delayed one on by a place: onto the images after it first, then onto the frames in turn.
    const auto wanted = [&](uint64_t time) { return time >= soonest; };
    const size_t after = std::min<size_t>(m_after, m_slots.size());
    const size_t fromSlots = std::min(after, times.size());
    const auto newer = m_slots | std::views::drop(m_slots.size() - after) | std::views::take(fromSlots);
    return std::ranges::none_of(newer, [&](const auto& slot) { return wanted(slot->GetTime()); }) &&
           std::ranges::none_of(times.first(times.size() - fromSlots), wanted);
}

void CQVBubbleImageBuffer::SetFramesWaiting(bool waiting)
{
    {
        const std::lock_guard lock(m_mutex);
        m_framesWaiting = waiting;
    }
    if (!waiting)
        m_caughtUp.Notify();
}

// The decoder wakes, finds that a reader of the newest image came, and decodes what waits.
void CQVBubbleImageBuffer::CatchUp(std::unique_lock<std::mutex>& lock) const
{
    if (!m_framesWaiting)
        return;
    lock.unlock();
    m_readerCame.Notify();
    (void)CQVThread::WaitUntil(
        m_caughtUp,
        [this] {
            const std::lock_guard again(m_mutex);
            return !m_framesWaiting;
        },
        kCatchUpMs);
    lock.lock();
}
