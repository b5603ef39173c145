// The client end of a named pipe (platform/Pipe.h). A read waits until something comes, the peer closes or the calling CQVThread
// is asked to stop. One owner and no lock; another thread may only call ShutDown, while the owner is sure not to close.
#pragma once

#include "System/IO/QVFile.h"

#include <optional>

namespace platform
{
struct PipePeer;
}

class CQVPipe : public CQVFile
{
public:
    std::string_view GetClassName() const override { return "CQVPipe"; }

    // The pipe is always open both ways. When no server has made it, this fails like a missing file. A server whose queue of
    // connections is full, as under a flood of them, is waited for up to 5 s (EAGAIN then); a stop of the calling thread ends
    // that wait.
    [[nodiscard]] bool Open(std::string_view name);

    // For a caller that retries: the same, without the log line.
    [[nodiscard]] bool TryOpen(std::string_view name);

    // False when the bytes have not all come in time (platform::kWaitForever is no limit); those that did are lost.
    [[nodiscard]] bool ReadExactly(MutableByteSpan bytes, uint32_t milliseconds);

    // Written bytes are with the peer already, and stay readable there after we close.
    bool Flush() override { return IsOpen(); }

    // True once the server has closed its end, which is how it shows that it has acted on a message.
    bool WaitForClose(uint32_t milliseconds);

    std::optional<platform::PipePeer> GetPeer() const;
    void ShutDown();

protected:
    size_t ReadBytes(void* data, size_t size) override;
    size_t WriteBytes(const void* data, size_t size) override;

private:
    size_t Receive(void* data, size_t size, uint32_t milliseconds);
};
