#include "Servers/RealTime/Rtsp/QVRTSPBubbleWrapper.h"

#include "Bubble/Filters/QVBubbleFilterNetworkTranscoder.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/QVFluxBasic.h"
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Network/Protocols/RTP/Packets/RtpTime.h"
#include "Servers/RealTime/Rtsp/SdpBuilder.h"
#include "Site/QVUserRights.h"
#include "System/QVTimeout.h"
#include "System/Text/QVUri.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"

#include <algorithm>
#include <optional>

namespace
{

constexpr uint32_t kFirstFrameBudgetMs = 5000; // for all the media of a stream together
constexpr uint64_t kTimeUnitsPerSecond = 10'000'000;
constexpr int64_t kPictureReorder = 250 * 10'000; // beyond what B frames reorder; blocks of sound come in their order
// A gap of half a second or more between two blocks is a pause of the sound, not the way it comes.
constexpr int64_t kPauseLeastMs = 500;

std::string GetUrlValue(std::string_view url, std::string_view key)
{
    std::string value;
    ExtractValueAfterKey(url, key, value, 0, "=: ", "?&\r\n");
    return value;
}

CQVGUID GetUrlGUID(std::string_view url)
{
    return CQVGUID::Parse(GetUrlValue(url, "guid"));
}

// The frame lies in the bubble's payload, or in `swapped` for L16, which is big-endian.
ByteSpan ExtractFrame(const CQVBubble& bubble, CQVBuffer& swapped)
{
    if (!IsAudioType(bubble.GetType()))
        return IsCodedVideoType(bubble.GetType()) ? CQVBubbleBuffer(bubble).GetMediaData() : bubble.GetPayload();
    const ByteSpan samples = CQVBubbleAudio(bubble).GetSamples().value_or(ByteSpan());
    if (bubble.GetType() != BubbleType::Wave)
        return samples;

    swapped.SetData(samples);
    for (size_t at = 0; at + 1 < swapped.GetSize(); at += 2)
        std::swap(swapped[at], swapped[at + 1]);
    return swapped;
}

// How long a block of sound lasts, by its samples; 0 for anything else.
uint64_t GetDuration(const CQVBubble& bubble)
{
    if (!IsAudioType(bubble.GetType()))
        return 0;
    const CQVBubbleAudio audio(bubble);
    const std::optional<TBubbleAudioFormat> format = audio.GetFormat();
    const std::optional<ByteSpan> samples = audio.GetSamples();
    const int64_t bitsPerSecond = format ? int64_t{format->sampleRate} * format->bitsPerSample * format->channels : 0;
    if (!samples || bitsPerSecond <= 0)
        return 0;
    return samples->size() * 8 * kTimeUnitsPerSecond / static_cast<uint64_t>(bitsPerSecond);
}

// When the frame began: a block of sound is stamped at the end of its last sample.
uint64_t GetTimeOfStart(const CQVBubble& bubble)
{
    const uint64_t end = bubble.GetTime();
    const uint64_t duration = GetDuration(bubble);
    return end > duration ? end - duration : end;
}

// On the platform's ticks, which no setting of the server's clock moves.
uint64_t GetReadTime()
{
    constexpr int64_t kTimeUnitsPerMicrosecond = 10;
    return static_cast<uint64_t>(platform::TickUs() * kTimeUnitsPerMicrosecond);
}

int64_t GetDurationMs(const CQVBubble& bubble)
{
    return static_cast<int64_t>(GetDuration(bubble) / (kTimeUnitsPerSecond / 1000));
}

// How much later than its predecessor's end the blocks of a sound have come into the server lately: a link that brings them in
// bursts, or a loaded camera, delivers a block that long after the one before, and the sound has not paused for that. A gap of
// half a second or more beyond a block is a pause of the sound, not the way it comes, unless the follower's sound follows on
// from the block (their times leave no hole): it was only held on the way, as by a link that holds the sound for a second and
// then sends it at once, which leaves some 800 ms between the last block of one burst and the first of the next, up to the
// longest hold that a player could still take in step. Those gaps are looked for into the ring's past too, since the gap
// between bursts of a second lies beyond the last second that live readers see.
int64_t GetArrivalJitterMs(const CQVBubbleDistributor& ring)
{
    constexpr size_t kBlocksSeen = 32;
    constexpr int64_t kHoleLeastMs = 5; // between two blocks: the camera took no sound there, or some was lost
    constexpr int64_t kHeldLongestMs = 2000;
    int64_t jitterMs = 0;
    for (const bool pastToo : {false, true})
    {
        std::optional<int64_t> followerMs;
        std::optional<uint64_t> followerStart;
        ring.VisitNewest(
            kBlocksSeen,
            [&](const CQVBubble& block, int64_t arrivalMs) {
                if (!IsAudioType(block.GetType()))
                    return true;
                if (followerMs)
                {
                    const int64_t lateMs = *followerMs - arrivalMs - GetDurationMs(block);
                    const bool followsOn = *followerStart < block.GetTime() + kHoleLeastMs * (kTimeUnitsPerSecond / 1000);
                    if (pastToo ? followsOn && lateMs >= kPauseLeastMs && lateMs < kHeldLongestMs : lateMs < kPauseLeastMs)
                        jitterMs = std::max(jitterMs, lateMs);
                }
                followerMs = arrivalMs;
                followerStart = GetTimeOfStart(block);
                return true;
            },
            pastToo);
    }
    return jitterMs;
}

// A block of sound that came into the server longer ago than it lasts, and a little more than its blocks have come late lately,
// with no follower since: the sound has paused. It is judged by its arrival, on the platform's ticks, and never by its own time:
// that is when the camera took it, which lies as far in the past as the camera sends its sound late, and says nothing of whether
// more is coming.
bool HasPausedAfter(const CQVBubble& newest, int64_t arrivalMs, int64_t jitterMs)
{
    constexpr int64_t kLatenessMs = 100;
    if (!IsAudioType(newest.GetType()))
        return false;
    return platform::TickMs() - arrivalMs > GetDurationMs(newest) + kLatenessMs + jitterMs;
}

} // namespace

// One medium for one client.
class CQVRTSPBubbleWrapper::CQVRTSPSession
{
public:
    CQVRTSPSession(const RT_COLLECTOR& record, std::string_view connection)
    {
        if (const auto* video = record.kind == CollectorKind::Video ? record.GetObject<RT_VIDEO_COLLECTOR_ACCESS>() : nullptr)
        {
            if (connection == "remote")
                m_mode = TranscodeMode::H264;
            if (connection == "remote" || connection == "intermediate")
                m_images = video->GetImageBuffer();
            else
                m_bubbles = video->GetDistributor();
        }
        else if (const auto* audio = record.kind == CollectorKind::AudioIn ? record.GetObject<CQVFluxBasic>() : nullptr)
        {
            m_bubbles = audio->GetDistributor();
            m_timeline = RtpSenderTimeline(0);
            m_isSound = true;
        }
    }

    // Waits for a frame to describe the medium by.
    [[nodiscard]] bool Open(const CQVTimeout& budget)
    {
        CQVBubble first;
        const auto read = [&] { return first.GetType() != BubbleType::Null || ReadSource(first); };
        if (!GetWakeSource() || budget.IsExpired() ||
            CQVThread::WaitUntil(*GetWakeSource(), read, budget.GetRemaining()) != CQVThread::WaitResult::Ready)
            return false;
        if (first.GetType() == BubbleType::MxPEG)
            m_mode = TranscodeMode::Jpeg;

        Rewind();
        CQVBubble output;
        const auto description = m_transcoder.Transcode(first, output) ? BuildSDP(output) : std::nullopt;
        m_description = description.value_or(TMediaDescription());
        m_timeline = RtpSenderTimeline(m_isSound ? 0 : kPictureReorder, m_description.clockRate);
        Rewind();
        return description.has_value();
    }

    // A frame that gives no output must not leave those behind it waiting for the next notification.
    [[nodiscard]] bool Read(ByteSpan& frame, uint32_t& timestamp)
    {
        if (std::exchange(m_afterSilence, false))
            return GiveCurrent(frame, timestamp);
        for (CQVBubble input; ReadSource(input) && !CQVThread::IsCurrentStopRequested();)
        {
            if (m_startsWithFresh && !IsFreshStart(input))
                continue;
            m_startsWithFresh = false;
            if (!m_transcoder.Transcode(input, m_current))
                continue;
            m_afterSilence = GiveSilenceBefore(frame, timestamp);
            return m_afterSilence || GiveCurrent(frame, timestamp);
        }
        return false;
    }

    // The reader began at the newest block when the client joined; the block that spans the first picture's instant may have
    // come well before it, when the sound is stamped later than it came (as the media clock holds every track after pictures
    // that moved back). Its RTP times follow the blocks from there afresh.
    bool ReadFrom(uint64_t instant)
    {
        if (!m_isSound || !m_bubbles)
            return false;
        m_bubbles->MoveBackTo(m_cursor, [instant](const CQVBubble& block) { return GetTimeOfStart(block) <= instant; });
        m_startsWithFresh = false;
        m_afterSilence = false;
        m_timeline = RtpSenderTimeline(0, m_description.clockRate);
        return true;
    }

    const WakeSource* GetWakeSource() const
    {
        if (m_bubbles)
            return &m_bubbles->GetWakeSource();
        return m_images ? &m_images->GetWakeSource() : nullptr;
    }

    // Sound whose newest block has had no follower in time; pictures are taken to go on.
    bool IsPaused() const
    {
        CQVBubble newest;
        int64_t arrivalMs = 0;
        return m_bubbles && m_bubbles->ReadLast(newest, arrivalMs) &&
               HasPausedAfter(newest, arrivalMs, GetArrivalJitterMs(*m_bubbles));
    }

    const TMediaDescription& GetDescription() const { return m_description; }
    uint64_t GetSharedTime() const { return m_timeline.GetSharedTime(); } // of the last frame read

private:
    bool GiveCurrent(ByteSpan& frame, uint32_t& timestamp)
    {
        frame = ExtractFrame(m_current, m_swappedSamples);
        const uint64_t mediaTime =
            m_timeline.Follow(m_current.GetTimestamp(), GetTimeOfStart(m_current), GetReadTime(), GetDuration(m_current));
        timestamp = TimeToRtpTimestamp(mediaTime, m_description.clockRate);
        return true;
    }

    // Sound lost on its way to the server, as packets lost over UDP are, leaves a hole between the blocks, which their times and
    // so the RTP times keep. A player that plays the samples in a row, as ffmpeg's does, would play all that follows early by
    // the hole, and by every hole since: one shorter than a pause of the sound is given first as silence of the track's codec,
    // its whole samples nearest to the hole, where the last block's samples end, and the block follows on where they end.
    bool GiveSilenceBefore(ByteSpan& frame, uint32_t& timestamp)
    {
        const int rate = m_description.clockRate;
        const int bitsPerTick = CQVRTPEncoder::GetBitsPerTick(m_description.payloadType);
        if (!m_isSound || rate <= 0 || bitsPerTick <= 0 || GetDuration(m_current) == 0)
            return false;
        const uint64_t start = GetTimeOfStart(m_current);
        const std::optional<int64_t> hole = m_timeline.AfterLastBlock(start);
        if (!hole || *hole <= 0 || *hole >= kPauseLeastMs * int64_t{kTimeUnitsPerSecond / 1000})
            return false;
        const TSoundCut silence = CutSound(static_cast<uint64_t>(*hole), rate, bitsPerTick, CutRounding::Nearest);
        if (silence.bytes == 0)
            return false;
        m_silence.Resize(silence.bytes);
        std::fill_n(m_silence.GetDataAt(0), silence.bytes, CQVRTPEncoder::GetSilentByte(m_description.payloadType));
        const auto before = static_cast<uint64_t>(*hole);
        const uint64_t own = m_current.GetTimestamp();
        const uint64_t mediaTime =
            m_timeline.Follow(own > before ? own - before : 0, start - before, GetReadTime(), silence.time);
        frame = m_silence;
        timestamp = TimeToRtpTimestamp(mediaTime, rate);
        return true;
    }

    // The frames of a client leave at one delay after their times (RtpPacer), that of its first: a client that began with a key
    // frame that others have followed already would have the pictures late by that much all along. It begins with the newest
    // frame if that is a key frame, or else with the next key frame that comes. The sound begins with the newest block that came
    // (where the reader comes into the ring), unless the sound has paused after it: then with the next one that comes, whenever
    // it was taken, so that a camera that sends its sound late never holds the client's pictures back.
    bool IsFreshStart(const CQVBubble& bubble)
    {
        if (IsAudioType(bubble.GetType()))
            return !m_bubbles || !HasPausedAfter(bubble, m_cursor.GetAddedTickMs(), GetArrivalJitterMs(*m_bubbles));
        if (!m_bubbles || bubble.GetTime() == 0)
            return true;
        if (CQVBubble newest; !m_newestAtStart)
            m_newestAtStart = m_bubbles->ReadLast(newest) ? newest.GetTime() : 0;
        return bubble.IsKeyFrame() && bubble.GetTime() >= *m_newestAtStart;
    }

    bool ReadSource(CQVBubble& bubble)
    {
        if (m_bubbles)
            return m_bubbles->ReadNextSynchronized(bubble, m_cursor);
        return m_mode == TranscodeMode::H264 ? m_images->GetLastBitmapReduced(bubble, m_lastImage)
                                             : m_images->GetLastJpeg(bubble, m_lastImage);
    }

    // The next frame is a key frame that no other has followed yet, and a block of sound after which the sound has paused is
    // passed over: a client that comes in a gap of the sound begins it with the next block that comes.
    void Rewind()
    {
        m_startsWithFresh = true;
        m_afterSilence = false;
        m_newestAtStart.reset();
        m_cursor.Reset();
        m_lastImage = 0;
        m_transcoder.Configure(m_mode, m_mode == TranscodeMode::H264 ? CQVBubbleFilterNetworkTranscoder::kMaxWidth : 0);
    }

    bool m_startsWithFresh = false;
    bool m_isSound = false;
    bool m_afterSilence = false;             // the block read last follows the silence given for the hole before it
    std::optional<uint64_t> m_newestAtStart; // the time of the newest picture when the client began to read
    // It reads one of the two.
    DistributorPtr m_bubbles;
    CQVRingCursor m_cursor;
    std::shared_ptr<CQVBubbleImageBuffer> m_images;
    CQVBubbleImageBuffer::Sequence m_lastImage = 0;

    TranscodeMode m_mode = TranscodeMode::PassThrough;
    CQVBubbleFilterNetworkTranscoder m_transcoder;
    TMediaDescription m_description;

    // The RTP times run with the bubbles' times on the server's clock, which are in step across the camera's tracks and run at
    // the server's rate whatever rate the camera's clock kept (MediaClock), at the rate that the description announces; the
    // same times date them in the sender reports and RTP-Info, so that a client lines the media up as the store has them and
    // its times rise strictly, by a tick at least where the bubbles' times crowd (RtpSenderTimeline). A block of sound that
    // follows on from the one before takes up its RTP times where that one's samples end, so that they count the samples given.
    // The bubbles' own times place the pictures that B frames reorder.
    RtpSenderTimeline m_timeline{kPictureReorder};

    // They keep the last frame's bytes alive.
    CQVBubble m_current;
    CQVBuffer m_swappedSamples;
    CQVBuffer m_silence;
};

bool CQVRTSPBubbleWrapper::AcceptsURL(std::string_view url)
{
    const CQVUri uri(url);
    return uri.scheme == "rtsp" && uri.path.starts_with("/stream?") && !FindMedia(GetUrlGUID(url)).empty();
}

bool CQVRTSPBubbleWrapper::Authenticate(std::string_view, std::string_view user, std::string_view password)
{
    return m_users->FindByNameAndPassword(user, password) != nullptr;
}

bool CQVRTSPBubbleWrapper::MayView(std::string_view url, std::string_view user)
{
    const auto account = m_users->FindByName(user);
    return account && account->HasRight(GetUrlGUID(url), Right::LiveRead);
}

bool CQVRTSPBubbleWrapper::CheckUserRight(CQVGUID guid, std::string_view user, std::string_view password) const
{
    const auto account = m_users->FindByNameAndPassword(user, password);
    return account && account->HasRight(guid, Right::LiveRead);
}

std::optional<std::string> CQVRTSPBubbleWrapper::GetPasswordForDigest(std::string_view, std::string_view user)
{
    const auto account = m_users->FindByName(user);
    if (!account)
        return std::nullopt;
    return account->GetPassword();
}

// The collector itself and, behind a camera, the first microphone of its device.
std::vector<RT_COLLECTOR> CQVRTSPBubbleWrapper::FindMedia(CQVGUID guid) const
{
    const std::vector<RT_COLLECTOR> records = m_collectors.GetRecords();
    const auto stream = std::ranges::find(records, guid, &RT_COLLECTOR::guid);
    if (stream == records.end())
        return {};
    for (const RT_COLLECTOR& record : records)
    {
        if (stream->kind == CollectorKind::Video && record.kind == CollectorKind::AudioIn &&
            record.parentGUID == stream->parentGUID)
            return {*stream, record};
    }
    return {*stream};
}

std::vector<uint32_t> CQVRTSPBubbleWrapper::OpenSessions(std::string_view url, std::string_view user, std::string_view password)
{
    const CQVTimeout budget(kFirstFrameBudgetMs);
    std::vector<uint32_t> ids;
    for (const RT_COLLECTOR& record : FindMedia(GetUrlGUID(url)))
    {
        const auto session = std::make_shared<CQVRTSPSession>(record, GetUrlValue(url, "connection"));
        if (!CheckUserRight(record.guid, user, password) || !session->Open(budget))
            continue;
        const std::lock_guard lock(m_sessionsMutex);
        while (!m_sessions.try_emplace(++m_lastId, session).second)
            continue;
        ids.push_back(m_lastId);
    }
    return ids;
}

auto CQVRTSPBubbleWrapper::FindSession(uint32_t id) const -> SessionPtr
{
    const std::lock_guard lock(m_sessionsMutex);
    const auto found = m_sessions.find(id);
    return found != m_sessions.end() ? found->second : nullptr;
}

void CQVRTSPBubbleWrapper::CloseSession(uint32_t id)
{
    const SessionPtr session = FindSession(id); // destroyed once the lock is released
    const std::lock_guard lock(m_sessionsMutex);
    m_sessions.erase(id);
}

bool CQVRTSPBubbleWrapper::ReadFrame(uint32_t id, ByteSpan& frame, uint32_t& timestamp)
{
    const SessionPtr session = FindSession(id);
    return session && session->Read(frame, timestamp);
}

std::optional<uint64_t> CQVRTSPBubbleWrapper::GetFrameClock(uint32_t id)
{
    const SessionPtr session = FindSession(id);
    const uint64_t time = session ? session->GetSharedTime() : 0;
    return time ? std::optional(time) : std::nullopt;
}

bool CQVRTSPBubbleWrapper::IsPaused(uint32_t id)
{
    const SessionPtr session = FindSession(id);
    return session && session->IsPaused();
}

bool CQVRTSPBubbleWrapper::ReadFromInstant(uint32_t id, uint64_t instant)
{
    const SessionPtr session = FindSession(id);
    return session && session->ReadFrom(instant);
}

const WakeSource* CQVRTSPBubbleWrapper::GetWakeSource(uint32_t id)
{
    const SessionPtr session = FindSession(id);
    return session ? session->GetWakeSource() : nullptr;
}

uint8_t CQVRTSPBubbleWrapper::GetPayloadType(uint32_t id)
{
    const SessionPtr session = FindSession(id);
    return session ? session->GetDescription().payloadType : 0;
}

std::string CQVRTSPBubbleWrapper::GetSessionText(uint32_t id)
{
    const SessionPtr session = FindSession(id);
    return session ? session->GetDescription().text : std::string();
}
