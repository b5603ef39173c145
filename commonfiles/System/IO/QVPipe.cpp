#include "System/IO/QVPipe.h"

#include "System/NativeText.h"
#include "System/Thread/QVThread.h"
#include "platform/Deadline.h"
#include "platform/Pipe.h"
#include "platform/Stream.h"

using platform::StreamStatus;

namespace
{

constexpr uint32_t kPlaceWaitMs = 5000;
constexpr uint32_t kPlaceWaitSliceMs = 100; // how soon a stop ends the wait

// A server whose queue of connections is full, as under a flood of them, is there all the same: the client waits for a place in
// the queue, which the kernel gives it as soon as the server takes one, up to a bound.
platform::File Connect(std::string_view name)
{
    const platform::NativeString native = ToNative(name);
    const platform::Deadline deadline(kPlaceWaitMs);
    for (;;)
    {
        platform::File connection(platform::ConnectPipe(native, std::min(kPlaceWaitSliceMs, deadline.RemainingMs())));
        const bool waits = !connection.IsOpen() && (errno == EAGAIN || errno == EINTR) && !deadline.HasPassed() &&
                           !CQVThread::IsCurrentStopRequested();
        if (!waits)
            return connection;
    }
}

} // namespace

bool CQVPipe::Open(std::string_view name)
{
    Close();
    return Attach(name, Connect(name));
}

bool CQVPipe::TryOpen(std::string_view name)
{
    Close();
    platform::File connection = Connect(name);
    return Check(connection.IsOpen()) && Attach(name, std::move(connection));
}

size_t CQVPipe::Receive(void* data, size_t size, uint32_t milliseconds)
{
    if (CQVThread::WaitReadable(GetDescriptor(), milliseconds) != CQVThread::WaitResult::Ready)
        return 0;
    errno = EPIPE;
    const platform::StreamResult result = platform::ReadSome(GetDescriptor(), data, size, 0);
    Check(result.status == StreamStatus::Done);
    return result.count;
}

size_t CQVPipe::ReadBytes(void* data, size_t size)
{
    return size == 0 ? 0 : Receive(data, size, platform::kWaitForever);
}

bool CQVPipe::ReadExactly(MutableByteSpan bytes, uint32_t milliseconds)
{
    const platform::Deadline deadline(milliseconds);
    while (IsOpen() && !bytes.empty())
    {
        const size_t count = Receive(bytes.data(), bytes.size(), static_cast<uint32_t>(deadline.RemainingMs()));
        if (count == 0)
            return false;
        bytes = bytes.subspan(count);
    }
    return IsOpen();
}

size_t CQVPipe::WriteBytes(const void* data, size_t size)
{
    size_t done = 0;
    for (;;)
    {
        const auto result = platform::WriteExactly(GetDescriptor(), static_cast<const char*>(data) + done, size - done, 0);
        done += result.count;
        if (result.status != StreamStatus::TimedOut ||
            CQVThread::WaitWritable(GetDescriptor(), platform::kWaitForever) != CQVThread::WaitResult::Ready)
            break;
    }
    Check(done == size);
    return done;
}

bool CQVPipe::WaitForClose(uint32_t milliseconds)
{
    return IsOpen() && platform::WaitForPipeClose(GetDescriptor(), milliseconds);
}

std::optional<platform::PipePeer> CQVPipe::GetPeer() const
{
    return platform::GetPipePeer(GetDescriptor());
}

void CQVPipe::ShutDown()
{
    platform::ShutDownPipe(GetDescriptor());
}
