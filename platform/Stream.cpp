#include "platform/Stream.h"

#include "platform/Deadline.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform
{
namespace
{

using Wait = WaitResult (*)(int descriptor, TimeoutMs timeoutMs, int interrupt);

StreamStatus ToStatus(WaitResult waited)
{
    switch (waited)
    {
    case WaitResult::TimedOut: return StreamStatus::TimedOut;
    case WaitResult::Failed: return StreamStatus::Failed;
    case WaitResult::Ready:
    case WaitResult::Interrupted: break;
    }
    return StreamStatus::Interrupted;
}

// `step` moves some bytes from the given count onwards.
template <typename Step>
StreamResult Transfer(int descriptor, size_t enough, TimeoutMs timeoutMs, int interrupt, Wait wait, Step step)
{
    const Deadline deadline(timeoutMs);
    size_t done = 0;
    while (done < enough)
    {
        const ssize_t count = RetryOnSignal([&] { return step(done); });
        if (count > 0)
            done += static_cast<size_t>(count);
        else if (count == 0 || errno == EPIPE || errno == ECONNRESET)
            return {StreamStatus::Closed, done};
        else if (errno != EAGAIN)
            return {StreamStatus::Failed, done};
        else if (const WaitResult waited = wait(descriptor, deadline.RemainingMs(), interrupt); waited != WaitResult::Ready)
            return {ToStatus(waited), done};
    }
    return {StreamStatus::Done, done};
}

StreamResult ReadAtLeast(int descriptor, void* data, size_t size, size_t enough, TimeoutMs timeoutMs, int interrupt)
{
    return Transfer(descriptor, enough, timeoutMs, interrupt, WaitReadable,
                    [&](size_t done) { return read(descriptor, static_cast<char*>(data) + done, size - done); });
}

ssize_t WriteWithoutSignal(int descriptor, const char* data, size_t size)
{
    const ssize_t count = send(descriptor, data, size, MSG_NOSIGNAL);
    return count < 0 && errno == ENOTSOCK ? write(descriptor, data, size) : count;
}

} // namespace

StreamResult ReadSome(int descriptor, void* data, size_t size, TimeoutMs timeoutMs, int interrupt)
{
    return ReadAtLeast(descriptor, data, size, std::min<size_t>(size, 1), timeoutMs, interrupt);
}

StreamResult ReadExactly(int descriptor, void* data, size_t size, TimeoutMs timeoutMs, int interrupt)
{
    return ReadAtLeast(descriptor, data, size, size, timeoutMs, interrupt);
}

StreamResult WriteExactly(int descriptor, const void* data, size_t size, TimeoutMs timeoutMs, int interrupt)
{
    return Transfer(descriptor, size, timeoutMs, interrupt, WaitWritable, [&](size_t done) {
        return WriteWithoutSignal(descriptor, static_cast<const char*>(data) + done, size - done);
    });
}

} // namespace platform
