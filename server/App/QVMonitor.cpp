#include "App/QVMonitor.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/Random.h"
#include "platform/Environment.h"
#include "platform/Pipe.h"

namespace
{

constexpr std::string_view kPipeName = "tovumonitor-v2";
constexpr uint32_t kOrderWaitMs = 1000;
constexpr uint32_t kRetryMs = 1000;

// Only root, or our own user, may watch this process.
bool IsTrusted(const CQVPipe& pipe)
{
    const std::optional<platform::PipePeer> peer = pipe.GetPeer();
    if (peer && (peer->identity.user == 0 || peer->identity.user == platform::GetUserId()))
        return true;
    QV_WARNING("system", "the monitor pipe '%s' belongs to another user", pipe.GetPath().c_str());
    return false;
}

CQVBuffer MakeHello()
{
    const std::string commandLine = platform::GetProgramPath().Bytes() + " start";
    CQVBuffer hello;
    ByteWriter(hello).U32(platform::GetProcessId()).U32(platform::GetUserId()).U32(commandLine.size()).Text(commandLine);
    return hello;
}

} // namespace

bool CQVMonitor::Register()
{
    if (m_thread.IsStarted())
        return true;
    m_instance = Random32();
    if (!SendOrder(Order::Register))
        return false;

    // A link that has ended is not opened again, so the thread has one thing to do and then ends.
    m_thread.SetOnStart([this] {
        Serve();
        return false;
    });
    return m_thread.Start();
}

void CQVMonitor::Unregister()
{
    if (!m_thread.IsStarted())
        return;
    SendOrder(Order::Unregister);
    m_thread.Stop();
}

bool CQVMonitor::SendOrder(Order order) const
{
    CQVBuffer message;
    ByteWriter(message).I32(static_cast<int32_t>(order)).U32(m_instance);
    CQVPipe pipe;
    if (!pipe.Open(kPipeName) || !IsTrusted(pipe) || !pipe.WriteAll(message))
        return false;
    // Without this wait a clean stop could end the heartbeat before the monitor has read the order, and be taken for a crash.
    pipe.WaitForClose(kOrderWaitMs);
    return true;
}

bool CQVMonitor::OpenHeartbeat(CQVPipe& pipe) const
{
    const std::string name = std::string(kPipeName) + "." + std::to_string(m_instance);
    bool isOpen = pipe.Open(name);
    while (!isOpen && CQVThread::Sleep(kRetryMs))
        isOpen = pipe.TryOpen(name);
    return isOpen && IsTrusted(pipe);
}

void CQVMonitor::Serve()
{
    CQVPipe pipe;
    if (!OpenHeartbeat(pipe))
        return;
    bool isAlive = pipe.WriteAll(MakeHello());
    for (std::array<uint8_t, 4> word; isAlive && !m_thread.IsStopRequested();)
        isAlive = pipe.ReadExactly(word, platform::kWaitForever) && pipe.WriteAll(AsText(word) == "PING" ? "OK" : "NI");
    if (!m_thread.IsStopRequested())
        QV_WARNING("system", "the monitor has closed the heartbeat pipe: the server is no longer watched");
}
