// Reading and writing a non-blocking descriptor (a pipe, a serial port) with a time-out. `interrupt` is as in WaitReadable.
// One thread may read while another writes.
#pragma once

#include "platform/Poll.h"

#include <cstddef>

namespace platform
{

enum class StreamStatus
{
    Done,
    TimedOut,
    Interrupted,
    Closed, // by the peer, and everything that it sent has been read
    Failed  // errno says why
};

struct StreamResult
{
    StreamStatus status = StreamStatus::Done;
    size_t count = 0; // bytes moved, whatever the status

    explicit operator bool() const { return status == StreamStatus::Done; }
};

// Done as soon as at least one byte has come.
[[nodiscard]] StreamResult ReadSome(int descriptor, void* data, size_t size, TimeoutMs timeoutMs, int interrupt = kNoDescriptor);

// The time-out covers the whole transfer.
[[nodiscard]] StreamResult ReadExactly(int descriptor, void* data, size_t size, TimeoutMs timeoutMs,
                                       int interrupt = kNoDescriptor);
[[nodiscard]] StreamResult WriteExactly(int descriptor, const void* data, size_t size, TimeoutMs timeoutMs,
                                        int interrupt = kNoDescriptor);

} // namespace platform
