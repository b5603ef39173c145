// The bytes of a CQVSocket: into the ring, out of it as values, and on their way to the peer.
#include "Network/QVSocket.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/NativeText.h"

#include <array>
#include <cerrno>

using platform::IoResult;
using platform::IoStatus;

namespace
{

// Also the measure of a full read: ReadStep and AppendReceived take a read that filled its target
// as a sign that more may be waiting.
constexpr size_t kReadChunkSize = 64 * 1024;
constexpr uint32_t kRoomRetryMs = 2;
constexpr uint32_t kSendSliceMs = 250;
constexpr uint8_t kFlagSet = 0xFF;
constexpr size_t kUtfCountSize = 2;

// Empty when the ring holds fewer than sizeof(T) bytes. The byte order is given, not taken from
// the host: the bytes 12 34 read as big-endian give 0x1234, as little-endian 0x3412. With consume
// false the bytes stay for the next read.
template <std::integral T>
std::optional<T> ReadValue(CQVRotateBuffer& ring, std::endian order, bool consume = true)
{
    std::array<uint8_t, sizeof(T)> bytes;
    return ring.ReadExact(bytes, consume) ? std::optional(LoadInteger<T>(bytes.data(), order)) : std::nullopt;
}

// A send that waits for room goes on after a time-out, and ends on a stop or on a wait that could not be made.
bool IsEndOfWait(CQVThread::WaitResult waited)
{
    return waited == CQVThread::WaitResult::Interrupted || waited == CQVThread::WaitResult::Failed;
}

// What is left of a message in several pieces.
class Unsent
{
public:
    // Advancing by nothing drops leading empty pieces, so that a message of empty pieces alone
    // counts as sent at once.
    explicit Unsent(std::span<const ByteSpan> pieces) : m_pieces(pieces) { Advance(0); }

    bool IsEmpty() const { return m_cutPiece.empty() && m_pieces.empty(); }
    std::span<const ByteSpan> Next() const { return m_cutPiece.empty() ? m_pieces : std::span(&m_cutPiece, 1); }

    // The count may not exceed the bytes that Next offered. A cut piece uses up the whole count;
    // the loop then only skips empty pieces.
    void Advance(size_t count)
    {
        if (!m_cutPiece.empty())
            m_cutPiece = m_cutPiece.subspan(std::exchange(count, 0));
        for (; !m_pieces.empty() && m_pieces.front().size() <= count; m_pieces = m_pieces.subspan(1))
            count -= m_pieces.front().size();
        if (count > 0)
        {
            m_cutPiece = m_pieces.front().subspan(count);
            m_pieces = m_pieces.subspan(1);
        }
    }

private:
    ByteSpan m_cutPiece;
    std::span<const ByteSpan> m_pieces;
};

// The two limits of one send, on the platform's ticks.
class SendLimits
{
public:
    SendLimits(uint32_t stallMs, uint32_t deadlineMs) : m_stall(stallMs)
    {
        // Without a deadline only the stall limit can end the send.
        if (deadlineMs != platform::kWaitForever)
            m_deadline.emplace(deadlineMs);
    }

    void Progressed() { m_stall.Restart(); }

    bool IsExceeded() const { return m_stall.IsExpired() || (m_deadline && m_deadline->IsExpired()); }

    // The limit that ended the send.
    uint32_t GetExceeded() const
    {
        // When both have run out, the deadline is the one reported.
        return m_deadline && m_deadline->IsExpired() ? m_deadline->GetDuration() : m_stall.GetDuration();
    }

    // How long to wait for room before the limits are looked at again.
    uint32_t GetSlice() const
    {
        // With 5000 ms left to the stall limit and 40 ms to the deadline, the slice is 40 ms; with
        // no limit that near it is 250 ms. It is at least 1 ms, even if a limit runs out just
        // after it was checked.
        uint32_t slice = std::min(kSendSliceMs, m_stall.GetRemaining());
        if (m_deadline)
            slice = std::min(slice, m_deadline->GetRemaining());
        return std::max<uint32_t>(slice, 1);
    }

private:
    CQVTimeout m_stall;
    std::optional<CQVTimeout> m_deadline;
};

} // namespace

void AppendInt64BigEndian(int64_t value, CQVBuffer& buffer)
{
    ByteWriter(buffer, std::endian::big).I64(value);
}

void AppendByte(uint8_t value, CQVBuffer& buffer)
{
    buffer.AppendUInt8(value);
}

IoResult CQVSocket::Receive(MutableByteSpan target)
{
    return m_handle.Receive(target.data(), target.size());
}

// One step of filling the ring. True asks for another step at once, false means that nothing more
// is to be had for now or that reading has ended.
bool CQVSocket::ReadStep()
{
    if (m_stopping)
    {
        EndReading(m_stopping);
        return false;
    }
    // Never more than the ring has room for, so no received byte has to be thrown away. A full
    // ring must leave here: with nothing wanted, the comparison at the end would hold for a read
    // of nothing.
    const size_t wanted = std::min(m_ring.GetRoom(), kReadChunkSize);
    if (wanted == 0)
        return WaitForRoom();
    // There is room again, so the next time the ring fills, the overflow delay counts from its
    // start.
    m_ringFull.reset();

    std::array<uint8_t, kReadChunkSize> chunk; // on the stack, where only the pages that are used cost memory
    const size_t count = ReceiveChunk({chunk.data(), wanted});
    if (count > 0)
    {
        m_ring.Write({chunk.data(), count});
        m_ringFilled.store(true, std::memory_order_release);
    }
    // After a short read the system has nothing more, and asking again would only cost a call.
    return count == wanted;
}

// Zero stands for "nothing yet" as well as for "ended"; in the second case EndReading has already
// recorded the reason. m_receive, when set, takes the place of the plain Receive.
size_t CQVSocket::ReceiveChunk(MutableByteSpan target)
{
    const IoResult result = m_receive ? m_receive(*this, target) : Receive(target);
    if (result.IsDone())
    {
        m_flowStat.AddReceived(result.count);
        if (result.count > 0)
            NoteTraffic();
        return result.count;
    }
    // An error during a stop is not recorded as a read error, since the stop itself accounts for
    // it.
    if (result.status != IoStatus::WouldBlock && !m_stopping)
    {
        const TInfos peer = GetInfos();
        QV_INFO("socket", "tcp closed by peer at %s:%d", peer.address.c_str(), peer.port);
        m_peerReset = result.error == ECONNRESET;
        EndReading(m_readError);
    }
    return 0;
}

// Lets a reader take the bytes without a detour through the ring. True means call again: a whole
// chunk arrived, or the connection has just ended and the caller should notice.
bool CQVSocket::AppendReceived(CQVBuffer& buffer)
{
    if (!m_reader)
    {
        m_ring.AppendTo(buffer);
        return false;
    }
    // What went through the ring is older than what the system still holds, so it has to come
    // first.
    if (m_ringFilled.load(std::memory_order_acquire))
    {
        // Cleared before the ring is emptied: bytes that ReadStep adds in between set the flag
        // again and are fetched by the next call. Cleared afterwards, they could lie there
        // unnoticed.
        m_ringFilled.store(false, std::memory_order_relaxed);
        m_ring.AppendTo(buffer);
    }
    const auto use = UseHandle();
    if (!m_reading || m_readError || m_overflow)
        return false;
    if (m_stopping)
    {
        EndReading(m_stopping);
        return true;
    }
    // Straight into the room behind the buffer's bytes, which it keeps from one call to the next.
    const size_t size = buffer.GetSize();
    buffer.Reserve(size + kReadChunkSize);
    const size_t count = ReceiveChunk({buffer.GetDataAt(size), kReadChunkSize});
    // Only now do the bytes count as content, so a read that brought nothing leaves the buffer's
    // size as it was.
    buffer.Extend(count);
    return count == kReadChunkSize || !IsConnected();
}

// The delay runs from the first step that found the ring full, over many short sleeps, until
// ReadStep finds room. If it runs out, reading ends: leaving out bytes would garble the stream for
// whoever reads it.
bool CQVSocket::WaitForRoom()
{
    if (!m_ringFull)
        m_ringFull.emplace(kOverflowDelayMs);
    if (!m_ringFull->IsExpired())
        return CQVThread::Sleep(kRoomRetryMs);

    const TInfos peer = GetInfos();
    QV_WARNING("socket", "tcp read buffer overflow at %s:%d", peer.address.c_str(), peer.port);
    EndReading(m_overflow);
    return false;
}

// The reason is set first, so that a thread roused by the later calls finds it. Waking on readable
// must stop too, because a connection that has ended stays readable and would rouse the reader
// again and again.
void CQVSocket::EndReading(std::atomic<bool>& reason)
{
    reason = true;
    GetReader().StopWakingOnReadable(m_handle.GetDescriptor());
    m_readThread.RequestStop();
    AnnounceEnd();
}

// Runs one read step on behalf of the reader. If the step expects more, the reader is woken again
// instead of looping here, which gives its other work a turn.
bool CQVSocket::ReceiveWaiting()
{
    CQVThread* const reader = m_reader;
    if (!reader)
        return false;
    const auto use = UseHandle();
    if (!m_reading || m_readError || m_overflow || !(m_readStep ? m_readStep(*this) : ReadStep()))
        return false;
    reader->Wake();
    return true;
}

// True only if that many bytes are there. If 8 are wanted and the peer closes after 5, the wait
// ends early with false, and the 5 stay readable.
bool CQVSocket::WaitForData(size_t count, uint32_t timeoutMs)
{
    const auto isSettled = [&] { return GetAvailable() >= count || !IsConnected(); };
    if (!m_reader || !m_reader.load()->IsCurrent())
    {
        CQVThread::WaitUntil(GetWakeSource(), isSettled, timeoutMs);
        return GetAvailable() >= count;
    }

    // Nobody else fills the ring.
    const CQVTimeout timeout(timeoutMs);
    // On the reader's own thread a plain wait would last until the time-out, so the loop receives
    // by itself and sleeps only on the handle, for what is left of the time.
    for (bool readable = true; readable && !isSettled();)
    {
        ReceiveWaiting();
        const auto use = UseHandle();
        readable = isSettled() || (AwaitHandle(false, timeout) && !timeout.IsExpired());
    }
    return GetAvailable() >= count;
}

// The buffer is cleared first, so after false it is empty. ReadText, in contrast, leaves its text
// alone when there is nothing.
bool CQVSocket::ReadAll(CQVBuffer& buffer, bool consume)
{
    buffer.Clear();
    return m_ring.AppendTo(buffer, CQVBuffer::npos, consume) > 0;
}

bool CQVSocket::ReadText(std::string& text, bool consume)
{
    CQVBuffer bytes;
    if (!ReadAll(bytes, consume))
        return false;
    text = bytes.GetText();
    return true;
}

std::optional<uint8_t> CQVSocket::ReadRaw8(bool consume)
{
    return ReadValue<uint8_t>(m_ring, std::endian::little, consume);
}

std::optional<uint16_t> CQVSocket::ReadRaw16(bool consume)
{
    return ReadValue<uint16_t>(m_ring, std::endian::little, consume);
}

std::optional<uint32_t> CQVSocket::ReadRaw32(bool consume)
{
    return ReadValue<uint32_t>(m_ring, std::endian::little, consume);
}

std::optional<uint64_t> CQVSocket::ReadRaw64(bool consume)
{
    return ReadValue<uint64_t>(m_ring, std::endian::little, consume);
}

// Three answers besides "no byte yet": 0 for a zero byte, 1 for 0xFF, and -1 for a byte that is no
// flag, such as 0x01.
std::optional<int> CQVSocket::ReadFlag()
{
    const auto byte = ReadByte();
    if (!byte)
        return std::nullopt;
    return *byte == 0 ? 0 : *byte == kFlagSet ? 1 : -1;
}

std::optional<int16_t> CQVSocket::ReadInt16()
{
    return ReadValue<int16_t>(m_ring, std::endian::big);
}

std::optional<int32_t> CQVSocket::ReadInt32()
{
    return ReadValue<int32_t>(m_ring, std::endian::big);
}

std::optional<int64_t> CQVSocket::ReadInt64()
{
    return ReadValue<int64_t>(m_ring, std::endian::big);
}

// The count is only peeked at until the whole text is there. With the count 00 05 and three more
// bytes nothing is consumed, and a later call starts over at the count.
std::optional<std::string> CQVSocket::ReadUTF()
{
    const auto count = ReadValue<uint16_t>(m_ring, std::endian::big, false);
    if (!count || GetAvailable() < kUtfCountSize + *count)
        return std::nullopt;
    // Count and text leave the ring in one read, 7 bytes for a text of 5; the count is then cut
    // off.
    CQVBuffer bytes(kUtfCountSize + *count);
    if (!m_ring.ReadExact(bytes))
        return std::nullopt;
    return TextFromUtf8(bytes.GetText().substr(kUtfCountSize));
}

// May take only part of the pieces; SendGathered sends the rest. A full system buffer is no error
// and is not logged.
IoResult CQVSocket::Transmit(std::span<const ByteSpan> pieces)
{
    const IoResult result = m_handle.Send(pieces);
    if (result.status == IoStatus::Failed)
        QV_DEBUG("socket", "tcp send error %d", result.error);
    return result;
}

// Takes effect with the next message, since a running send has copied its limits.
void CQVSocket::SetSendTimeout(uint32_t stallMs, uint32_t deadlineMs)
{
    m_sendStallMs = stallMs;
    m_sendDeadlineMs = deadlineMs;
}

// The lock is held for the whole message, so that messages of several threads cannot mix. The
// limits start only once it is held: waiting for another sender costs none of this message's time.
bool CQVSocket::SendGathered(std::span<const ByteSpan> pieces)
{
    const std::lock_guard sending(m_sendMutex);
    const auto use = UseHandle();
    if (!CanSend())
        return false;

    SendLimits limits(m_sendStallMs, m_sendDeadlineMs);
    for (Unsent unsent(pieces); !unsent.IsEmpty();)
    {
        const IoResult result = CanSend() ? Transmit(unsent.Next()) : IoResult{};
        if (result.IsDone())
        {
            m_flowStat.AddSent(result.count);
            NoteTraffic();
            unsent.Advance(result.count);
            limits.Progressed();
            continue;
        }
        const bool blocked = result.status == IoStatus::WouldBlock;
        // The limits are consulted only when the system takes nothing, so each message gets at
        // least one attempt.
        if (blocked && limits.IsExceeded())
        {
            EndStalledSend(limits.GetExceeded());
            return false;
        }
        if (!blocked || IsEndOfWait(CQVThread::WaitWritable(m_handle.GetDescriptor(), limits.GetSlice(), true)))
        {
            // Also after a stop: whatever followed half a message would be misread.
            m_sendError = true;
            AnnounceEnd();
            return false;
        }
    }
    return true;
}

void CQVSocket::EndStalledSend(uint32_t limitMs)
{
    const TInfos peer = GetInfos();
    QV_WARNING("socket", "tcp send to %s:%d timed out after %u ms", peer.address.c_str(), peer.port, limitMs);
    m_sendTimedOut = true;
    m_sendError = true;
    // A client that reads slowly would otherwise read for minutes what the system still holds for it before it saw the end.
    if (m_listenerNews)
        m_handle.Reset();
    ShutdownHandle(); // a peer that reads again must not find the rest of a message
    AnnounceEnd();
}

// Goes out at once, past m_output: values written before but not flushed follow later.
bool CQVSocket::SendInt32(int32_t value)
{
    std::array<uint8_t, sizeof value> bytes;
    StoreInteger<int32_t>(bytes.data(), value);
    return Send(bytes);
}

void CQVSocket::WriteFlag(bool flag)
{
    WriteByte(flag ? kFlagSet : 0);
}

void CQVSocket::WriteInt16(int16_t value)
{
    ByteWriter(m_output, std::endian::big).I16(value);
}

void CQVSocket::WriteInt32(int32_t value)
{
    ByteWriter(m_output, std::endian::big).I32(value);
}

void CQVSocket::WriteInt64(int64_t value)
{
    AppendInt64BigEndian(value, m_output);
}

// Text beyond 65,535 bytes, the most the count can tell, is cut at the start of a character. If a
// three-byte character begins at offset 65,533, the count steps back from 65,535 to 65,533. For a
// shorter text the first look falls on the string's terminating zero, which ends the loop.
void CQVSocket::WriteUTF(std::string_view text)
{
    const std::string encoded = TextToUtf8(text);
    size_t count = std::min<size_t>(encoded.size(), UINT16_MAX);
    while (count > 0 && (encoded[count] & 0xC0) == 0x80) // never part of a character
        --count;
    ByteWriter(m_output, std::endian::big).U16(static_cast<uint16_t>(count)).Text({encoded.data(), count});
}

// The output is emptied even if the send fails, so a second call does not repeat it. Nothing to
// send counts as success.
bool CQVSocket::Flush()
{
    const bool sent = m_output.IsEmpty() || Send(m_output);
    m_output.Clear();
    return sent;
}
