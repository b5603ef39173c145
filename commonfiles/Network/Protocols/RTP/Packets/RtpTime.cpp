#include "Network/Protocols/RTP/Packets/RtpTime.h"

#include "System/Buffer/QVBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace
{

using Wide = __uint128_t;

constexpr uint64_t kTimeUnitsPerSecond = 10'000'000;
constexpr int64_t kTimestampRange = int64_t{1} << 32;
// A step of a frame's own time that leaves its reading's by more than this is a jump of its clock, not a hold-up.
constexpr int64_t kJumpLimit = 10 * int64_t{kTimeUnitsPerSecond};
// Steps of a sender's frames that agree with their shared clock's to within a thousandth (twice the media clock's slew) and a
// microsecond are the same steps, rounded.
constexpr int64_t kSpacingSlack = 1000;
constexpr int64_t kRoundingSlack = 10;
// A block of sound that begins this close to where the one before ended (and a thousandth of its length) follows on from it: the
// media clock lays the blocks of a track on each other, and only their rounding to whole samples is left.
constexpr int64_t kFollowOnSlack = 10'000;
constexpr uint64_t kBitsPerByte = 8;
// Frames that a stream's rising times crowd at one instant lie this close at most; a longer step back is the shared clock's
// own, which moves them back.
constexpr int64_t kCrowdedMost = 10 * int64_t{kTimeUnitsPerSecond / 1000};

// The samples of the least group whose codes fill whole bytes.
uint64_t GroupOf(uint64_t bitsPerTick)
{
    return kBitsPerByte / std::gcd(bitsPerTick, kBitsPerByte);
}

} // namespace

// A stream's ticks stay within 64 bits for months, where the division is far cheaper than a wide one.
uint64_t RtpTicksToTime(uint64_t ticks, int clockRate)
{
    constexpr uint64_t kMaxNarrowTicks = UINT64_MAX / (2 * kTimeUnitsPerSecond);
    if (ticks == 0 || clockRate <= 0)
        return 0;
    const uint64_t divisor = uint64_t{2} * static_cast<uint64_t>(clockRate);
    if (ticks <= kMaxNarrowTicks)
        return (ticks * 2 - 1) * kTimeUnitsPerSecond / divisor;
    return static_cast<uint64_t>((Wide{ticks} * 2 - 1) * kTimeUnitsPerSecond / divisor);
}

uint32_t TimeToRtpTimestamp(uint64_t time, int clockRate)
{
    const Wide scaled = Wide{time} * 2 * std::max(clockRate, 0);
    return scaled < kTimeUnitsPerSecond ? 0 : static_cast<uint32_t>((scaled - kTimeUnitsPerSecond) / (2 * kTimeUnitsPerSecond));
}

TSoundCut CutSound(uint64_t span, int clockRate, int bitsPerTick, CutRounding rounding)
{
    if (clockRate <= 0 || bitsPerTick <= 0)
        return {};
    const auto bits = static_cast<uint64_t>(bitsPerTick);
    const auto rate = static_cast<uint64_t>(clockRate);
    const uint64_t group = GroupOf(bits);
    const uint64_t groupTime = group * kTimeUnitsPerSecond; // in units of 100 ns times the rate
    const uint64_t half = rounding == CutRounding::Nearest ? groupTime / 2 : 0;
    const uint64_t samples = static_cast<uint64_t>((Wide{span} * rate + half) / groupTime) * group;
    return {.samples = samples,
            .bytes = static_cast<size_t>(samples * bits / kBitsPerByte),
            .time = samples * kTimeUnitsPerSecond / rate};
}

// A repeated group lies just after the group that it repeats, so that the sound goes on from there as it went: the repeats are
// spread as evenly as whole groups allow, and the block's last group is the last.
TSoundCut StretchSound(CQVBuffer& block, uint64_t span, int clockRate, int bitsPerTick)
{
    const TSoundCut added = CutSound(span, clockRate, bitsPerTick, CutRounding::Nearest);
    if (added.bytes == 0)
        return {};
    const auto bits = static_cast<uint64_t>(bitsPerTick);
    const auto groupBytes = static_cast<size_t>(GroupOf(bits) * bits / kBitsPerByte);
    const size_t groups = block.GetSize() / groupBytes;
    if (groups == 0)
        return {};
    const size_t repeats = added.bytes / groupBytes;
    const CQVBuffer original(block);
    block.Resize(original.GetSize() + added.bytes, false);
    size_t at = 0;
    for (size_t group = 0; group < groups; ++group)
    {
        const ByteSpan bytes = original.GetSpan(group * groupBytes, groupBytes);
        const size_t copies = 1 + (group + 1) * repeats / groups - group * repeats / groups;
        for (size_t copy = 0; copy < copies; ++copy, at += groupBytes)
            std::copy(bytes.begin(), bytes.end(), block.GetDataAt(at));
    }
    const ByteSpan tail = original.GetSpan(groups * groupBytes);
    std::copy(tail.begin(), tail.end(), block.GetDataAt(at));
    return added;
}

// The groups taken out lie in the middles of equal stretches of the block, so that none is its first or its last.
TSoundCut SqueezeSound(CQVBuffer& block, uint64_t span, int clockRate, int bitsPerTick)
{
    const TSoundCut taken = CutSound(span, clockRate, bitsPerTick, CutRounding::Nearest);
    if (taken.bytes == 0)
        return {};
    const auto bits = static_cast<uint64_t>(bitsPerTick);
    const auto groupBytes = static_cast<size_t>(GroupOf(bits) * bits / kBitsPerByte);
    const size_t groups = block.GetSize() / groupBytes;
    const size_t removals = taken.bytes / groupBytes;
    if (2 * removals >= groups)
        return {};
    size_t to = 0;
    size_t next = 0; // of the removals
    for (size_t group = 0; group < groups; ++group)
    {
        if (next < removals && group == (2 * next + 1) * groups / (2 * removals))
        {
            ++next;
            continue;
        }
        if (to != group * groupBytes)
            std::copy_n(block.GetDataAt(group * groupBytes), groupBytes, block.GetDataAt(to));
        to += groupBytes;
    }
    const size_t tail = block.GetSize() - groups * groupBytes;
    if (tail > 0)
        std::copy_n(block.GetDataAt(groups * groupBytes), tail, block.GetDataAt(to));
    block.Resize(to + tail);
    return taken;
}

uint64_t RtpTimeline::ToTime(uint32_t timestamp, int clockRate)
{
    int64_t ticks = m_ticks ? *m_ticks + static_cast<int32_t>(timestamp - static_cast<uint32_t>(*m_ticks)) : timestamp;

    // More than a second before the start is no reordering but a jump, after which time must run again.
    if (ticks < -int64_t{std::max(clockRate, 0)})
        ticks += kTimestampRange;
    m_ticks = ticks;
    return RtpTicksToTime(std::max<int64_t>(ticks, 0), clockRate);
}

RtpSenderTimeline::RtpSenderTimeline(int64_t reorder, int clockRate)
    : m_reorder(reorder), m_leastStep(clockRate > 0 ? (int64_t{kTimeUnitsPerSecond} + clockRate - 1) / clockRate : 1)
{
}

uint64_t RtpSenderTimeline::Follow(uint64_t ownTime, uint64_t sharedTime, uint64_t readTime, uint64_t duration)
{
    const auto own = static_cast<int64_t>(ownTime);
    const auto shared = static_cast<int64_t>(sharedTime);
    const auto read = static_cast<int64_t>(readTime);
    if (!m_last)
    {
        m_offset = shared - own;
    }
    else
    {
        const int64_t sharedStep = shared - m_last->sharedTime;
        const int64_t readStep = read - m_last->readTime;
        if (std::abs(sharedStep - readStep) > kJumpLimit)
            m_offset += sharedStep - std::max<int64_t>(readStep, 0);
    }

    TFrame frame{own, shared, read, shared - m_offset, static_cast<int64_t>(duration)};
    const int64_t step = m_lead ? own - m_lead->ownTime : 0;
    if (const int64_t ended = m_last ? m_last->mediaTime + m_last->duration : 0;
        m_last && m_last->duration > 0 && duration > 0 &&
        std::abs(frame.mediaTime - ended) <= kFollowOnSlack + m_last->duration / kSpacingSlack)
    {
        frame.mediaTime = ended;
        m_lead = frame;
    }
    else if (step < 0 && -step <= m_reorder)
    {
        frame.mediaTime = m_lead->mediaTime + step;
    }
    else
    {
        // Where the own step agrees with the shared one but for the rounding of the times (or the media clock's slew), it is
        // taken as it is, so that the blocks of a sound follow each other sample for sample.
        if (const int64_t spaced = m_lead ? m_lead->mediaTime + step : 0;
            step > 0 && std::abs(spaced - frame.mediaTime) <= step / kSpacingSlack + kRoundingSlack)
            frame.mediaTime = spaced;
        if (const int64_t least = m_lead ? m_lead->mediaTime + m_leastStep : 0;
            m_lead && frame.mediaTime < least && least - frame.mediaTime <= kCrowdedMost)
            frame.mediaTime = least;
        m_lead = frame;
    }
    m_last = frame;
    return static_cast<uint64_t>(std::max<int64_t>(frame.mediaTime, 0));
}

std::optional<int64_t> RtpSenderTimeline::AfterLastBlock(uint64_t sharedTime) const
{
    if (!m_last || m_last->duration <= 0)
        return std::nullopt;
    return static_cast<int64_t>(sharedTime) - m_offset - (m_last->mediaTime + m_last->duration);
}

uint64_t RtpSenderTimeline::GetSharedTime() const
{
    return m_last ? static_cast<uint64_t>(std::max<int64_t>(m_last->mediaTime + m_offset, 0)) : 0;
}
