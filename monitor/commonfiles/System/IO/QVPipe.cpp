#include "monitor/commonfiles/System/IO/QVPipe.h"

#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Utils/Buffer/QVFieldReader.h"
#include "platform/Environment.h"
#include "platform/Stream.h"

#include <array>

namespace Monitor
{
namespace
{

std::unique_ptr<CQVPipeConnection> MakeConnection(platform::Descriptor descriptor)
{
    auto peer = descriptor ? platform::GetPipePeer(descriptor.Get()) : std::nullopt;
    return peer ? std::make_unique<CQVPipeConnection>(std::move(descriptor), std::move(*peer)) : nullptr;
}

} // namespace

std::unique_ptr<CQVPipeConnection> CQVPipeConnection::Open(const std::string& name)
{
    auto connection = MakeConnection(platform::ConnectPipe(platform::NativeString(name)));
    if (!connection)
        LogWarning("storage", "create file '%s' failed : %d", name.c_str(), platform::LastError());
    return connection;
}

bool CQVPipeConnection::Collect(size_t count)
{
    std::array<char, 16 << 10> block;
    while (m_received.GetSize() < count && !m_ended)
    {
        const size_t wanted = std::min(block.size(), count - m_received.GetSize());
        const platform::StreamResult result = platform::ReadSome(m_descriptor.Get(), block.data(), wanted, 0);
        if (result.status == platform::StreamStatus::TimedOut)
            break;
        m_ended = !result || !m_received.Append({block.data(), result.count});
        m_receivedCount += result.count;
    }
    return m_received.GetSize() >= count;
}

std::optional<std::string> CQVPipeConnection::Read(size_t count)
{
    return Collect(count) ? std::optional(m_received.TakeHead(count)) : std::nullopt;
}

std::optional<std::string> CQVPipeConnection::ReadMessage(uint32_t longest)
{
    uint32_t length = 0;
    if (!Collect(sizeof length))
        return std::nullopt;
    CQVFieldReader(m_received.View()).Read(length);
    if (length > longest) // a negative length too
        Drop();
    if (!Collect(sizeof length + length))
        return std::nullopt;
    m_received.RemoveHead(sizeof length);
    return m_received.TakeHead(length);
}

void CQVPipeConnection::Drop()
{
    m_ended = true;
    m_received.Clear();
    platform::ShutDownPipe(m_descriptor.Get());
}

bool CQVPipeConnection::Write(std::string_view bytes)
{
    return static_cast<bool>(platform::WriteExactly(m_descriptor.Get(), bytes.data(), bytes.size(), 0));
}

bool CQVPipeConnection::WriteMessage(std::string_view body)
{
    std::string message;
    for (const int shift : {0, 8, 16, 24})
        message += static_cast<char>(body.size() >> shift);
    return Write(message.append(body));
}

std::unique_ptr<CQVPipeConnection> CQVPipe::Accept()
{
    auto client = MakeConnection(m_listener.Accept(0));
    return client && MayControl(platform::GetUserId(), client->GetPeer().identity.user) ? std::move(client) : nullptr;
}

} // namespace Monitor
