// Named pipes: CQVPipe owns a name and accepts clients, CQVPipeConnection is one end of a conversation. Nothing here ever waits
// for a peer; the owner's thread sleeps on the descriptors. An object belongs to one thread at a time.
#pragma once

#include "monitor/commonfiles/Utils/Buffer/QVBuffer.h"
#include "platform/Pipe.h"

#include <memory>

namespace Monitor
{

inline constexpr uint32_t kRootUser = 0;

// Whether `user` may stop or change what `owner` made.
inline bool MayControl(uint32_t user, uint32_t owner)
{
    return user == owner || user == kRootUser;
}

class CQVPipeConnection
{
public:
    CQVPipeConnection(platform::Descriptor descriptor, platform::PipePeer peer)
        : m_descriptor(std::move(descriptor)), m_peer(std::move(peer))
    {
    }

    static std::unique_ptr<CQVPipeConnection> Open(const std::string& name); // the client's end; null on failure

    const platform::PipePeer& GetPeer() const { return m_peer; }

    // Whether the kernel bears out what a message says about its sender. A session id is a user id.
    bool IsPeer(uint32_t processId, uint32_t sessionId) const
    {
        return processId == m_peer.processId && sessionId == m_peer.identity.user;
    }

    // Both collect bytes over as many calls as it takes, and answer nothing until all have come.
    std::optional<std::string> Read(size_t count);
    std::optional<std::string> ReadMessage(uint32_t longest); // a 32-bit length and a body; a bad length drops the peer

    [[nodiscard]] bool Write(std::string_view bytes);
    [[nodiscard]] bool WriteMessage(std::string_view body);

    uint64_t GetReceivedCount() const { return m_receivedCount; } // the bytes that have come so far

    // Nothing more will come: the peer has closed and all that it sent has been read, or it has been dropped.
    bool HasEnded() const { return m_ended; }
    int GetDescriptor() const { return m_ended ? platform::kNoDescriptor : m_descriptor.Get(); }

private:
    bool Collect(size_t count);
    void Drop();

    platform::Descriptor m_descriptor;
    platform::PipePeer m_peer;
    CQVBuffer m_received;
    uint64_t m_receivedCount = 0;
    bool m_ended = false;
};

class CQVPipe
{
public:
    [[nodiscard]] bool Create(const std::string& name) { return m_listener.Listen(platform::NativeString(name)); }
    void Close() { m_listener.Close(); }
    int GetDescriptor() const { return m_listener.GetDescriptor(); }

    // Null when nobody is waiting. A monitor that is not root turns away every user but its own.
    std::unique_ptr<CQVPipeConnection> Accept();

private:
    platform::PipeListener m_listener;
};

} // namespace Monitor
