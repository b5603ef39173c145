// A byte ring between a producer and its consumers, such as a socket's read thread and whoever parses what it received.
// Every operation is one step under the ring's own lock, inside which only the log is called.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/Thread/WakeSource.h"

#include <mutex>

class CQVRotateBuffer
{
public:
    static constexpr size_t kDefaultMaxSize = 1024 * 1024;

    // Empties the ring. A ring of n bytes holds n - 1; a growable one grows on demand up to `maxSize`.
    void Init(size_t size, bool growable, size_t maxSize = kDefaultMaxSize);
    void Reset() { Init(0, false); }
    void Clear(); // drops the waiting bytes and keeps the size

    // All or nothing: bytes that do not fit are refused, logged and remembered as an overflow.
    bool Write(ByteSpan bytes);
    bool HasOverflowed() const; // since Init

    size_t GetAvailable() const;
    size_t GetRoom() const; // the longest write that would succeed, growth included
    size_t GetSize() const;

    // With `consume` false these only peek.
    size_t Read(MutableByteSpan target, bool consume = true);
    [[nodiscard]] bool ReadExact(MutableByteSpan target, bool consume = true);
    size_t PeekAt(MutableByteSpan target, size_t offset) const;                              // skips `offset` waiting bytes
    size_t AppendTo(CQVBuffer& target, size_t limit = CQVBuffer::npos, bool consume = true); // returns the count appended
    size_t Skip(size_t count);

    const WakeSource& GetWakeSource() const { return m_written; } // notified by every write

private:
    size_t Take(MutableByteSpan target, bool consume);
    size_t CopyOut(MutableByteSpan target, size_t offset) const;
    void Consume(size_t count);
    bool MakeRoom(size_t count);

    mutable std::mutex m_mutex;
    CQVBuffer m_storage;
    size_t m_readPosition = 0;
    size_t m_used = 0;
    size_t m_maxSize = kDefaultMaxSize;
    bool m_growable = false;
    bool m_overflow = false;
    WakeSource m_written;
};
