// Named pipes between the server and the monitor: Unix stream sockets in the run directory. A name is one file name.
// Connections are non-blocking descriptors, read and written through platform/Stream.h. A failure leaves its reason in errno.
// Any thread; a connection is used by one thread at a time.
#pragma once

#include "platform/File.h"
#include "platform/Process.h"

namespace platform
{

// Who was at the other end when the connection was made, in the kernel's words. It stays readable after that process has gone.
struct PipePeer
{
    uint32_t processId = 0; // 0 for a process that our namespace cannot see
    Identity identity;
};

// ENOENT or ECONNREFUSED when nobody listens, at once. EAGAIN when the listener's queue of connections that it has not taken
// yet is full, as under a flood, after waiting up to waitMs for a place in it (kWaitForever is not allowed; a signal ends the
// wait with EINTR). The connection is non-blocking in any case.
Descriptor ConnectPipe(const NativeString& name, TimeoutMs waitMs = 0);

std::optional<PipePeer> GetPipePeer(int connection);

// Ends the waits of other threads on this connection, which can then be joined before it is closed.
void ShutDownPipe(int connection);

// True once the peer has closed its end; what it sent stays readable.
bool WaitForPipeClose(int connection, TimeoutMs timeoutMs, int interrupt = kNoDescriptor);

// Owns a pipe's name from Listen to Close. Every local user may connect, so check the peer. One owner, no lock.
class PipeListener
{
public:
    PipeListener() = default;
    ~PipeListener() { Close(); }
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // Makes the run directory if need be, and takes over a name that a dead process left. EADDRINUSE while a live one has it.
    [[nodiscard]] bool Listen(const NativeString& name);
    void Close();
    bool IsListening() const { return m_socket.IsOpen(); }

    // Readable while a client is waiting.
    int GetDescriptor() const { return m_socket.Get(); }

    // A closed descriptor when no client came.
    Descriptor Accept(TimeoutMs timeoutMs, int interrupt = kNoDescriptor);

private:
    NativeString m_path;
    File m_lock;
    Descriptor m_socket;
};

} // namespace platform
