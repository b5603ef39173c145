// The least that recording these cameras can cost: a thread a camera asks for its stream over interleaved TCP, then only waits
// for bytes, as the server's stream threads wait, and appends them to a file, parsing nothing. bench/run measures it beside the
// recording line, on the same cameras, as that line's floor.
//
//     recording_floor SECONDS FOLDER URL...
//
// prints "measuring" once all have played for a few seconds, so that a caller can measure something else over the same time,
// then the processor time of its receiving threads in % of a core a camera, and what each camera sent.
#include "System/Text/Format.h"
#include "System/Thread/QVThread.h"
#include "platform/File.h"
#include "platform/Socket.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <list>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kSettleMs = 3000;
constexpr uint32_t kReplyMs = 5000;
constexpr size_t kChunk = size_t{1} << 20; // written to the file when less than a read's room is left
constexpr size_t kReadRoom = size_t{64} << 10;

std::atomic<uint64_t> g_bytes{0};
std::atomic<int> g_playing{0};
std::atomic<int> g_failed{0};

// An answer to a request: its status line and headers, and its content.
struct Reply
{
    std::string headers;
    std::string body;
};

class Reader
{
public:
    Reader(std::string url, const std::string& file) : m_url(std::move(url))
    {
        if (!m_file.Open(platform::NativeString(file),
                         {.access = platform::Access::Write, .creation = platform::Creation::CreateOrEmpty}))
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
        m_buffer.resize(kChunk);
        m_thread.SetOnStart([this] { return Connect(); });
        m_thread.SetOnStep([this] { return Step(); });
        m_thread.SetIdleTimeout(CQVThread::kWaitForever);
        m_thread.Start();
    }

    ~Reader() { m_thread.Stop(); } // every wait of the worker ends on the stop

private:
    // As the server's stream thread: one read a wake-up, and back to sleep until the socket is readable again. The first step
    // comes only once the start has set the stream up.
    bool Step()
    {
        const platform::IoResult result = m_socket.Receive(m_buffer.data() + m_used, kReadRoom);
        if (result.IsDone())
        {
            m_used += result.count;
            g_bytes += result.count;
            if (kChunk - m_used < kReadRoom)
                Flush();
        }
        else if (result.status != platform::IoStatus::WouldBlock)
        {
            std::fprintf(stderr, "%s: the camera ended the stream\n", m_url.c_str());
            m_thread.StopWakingOnReadable(m_socket.GetDescriptor());
        }
        return false;
    }

    void Flush()
    {
        if (m_file.Write(m_buffer.data(), m_used) != m_used)
            std::fprintf(stderr, "a write failed\n");
        m_used = 0;
    }

    bool Connect()
    {
        // rtsp://127.0.0.1:PORT/path, as bench/run's cameras are.
        const size_t hostStart = m_url.find("//") + 2, portStart = m_url.find(':', hostStart) + 1;
        const uint16_t port = static_cast<uint16_t>(ParseUInt32(m_url.substr(portStart, m_url.find('/', portStart) - portStart)));
        m_socket = platform::Socket::Tcp();
        if (!m_socket.StartConnect({platform::kLoopbackAddress, port}) ||
            CQVThread::WaitWritable(m_socket.GetDescriptor(), kReplyMs) != CQVThread::WaitResult::Ready ||
            !m_socket.FinishConnect())
            return Fail("cannot connect");

        Reply described;
        if (!Ask("DESCRIBE " + m_url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n", described))
            return Fail("DESCRIBE");
        const std::string base = Header(described.headers, "Content-Base", m_url);
        std::string control = "*";
        for (size_t line = described.body.find("a=control:"); line != std::string::npos;
             line = described.body.find("a=control:", line + 1))
            if (described.body.rfind("m=video", line) != std::string::npos)
            {
                control = described.body.substr(line + 10, described.body.find_first_of("\r\n", line) - line - 10);
                break;
            }
        const std::string track = control.starts_with("rtsp://") ? control
                                  : base.ends_with('/')          ? base + control
                                                                 : base + "/" + control;

        Reply setUp;
        if (!Ask("SETUP " + track + " RTSP/1.0\r\nCSeq: 2\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", setUp))
            return Fail("SETUP");
        std::string session = Header(setUp.headers, "Session", "");
        session = session.substr(0, session.find(';'));
        Reply played;
        if (!Ask("PLAY " + base + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + session + "\r\nRange: npt=0.000-\r\n", played))
            return Fail("PLAY");

        // What came behind the reply is already the stream.
        m_used = m_pending.size();
        std::copy(m_pending.begin(), m_pending.end(), m_buffer.begin());
        ++g_playing;
        m_thread.WakeOnReadable(m_socket.GetDescriptor());
        return true;
    }

    bool Ask(const std::string& request, Reply& reply)
    {
        const std::string whole = request + "\r\n";
        if (m_socket.Send(whole.data(), whole.size()).count != whole.size())
            return false;
        size_t end = std::string::npos;
        while (!SkipInterleavedFrames() || (end = m_pending.find("\r\n\r\n")) == std::string::npos)
            if (!ReceiveMore())
                return false;
        reply.headers = m_pending.substr(0, end + 2);
        m_pending.erase(0, end + 4);
        const size_t length = ParseUInt32(Header(reply.headers, "Content-Length", "0"));
        while (m_pending.size() < length)
            if (!ReceiveMore())
                return false;
        reply.body = m_pending.substr(0, length);
        m_pending.erase(0, length);
        return reply.headers.starts_with("RTSP/1.0 200");
    }

    // A camera whose stream already plays for other readers may send this reader's first packets before its reply to PLAY.
    // False while a packet is still incomplete, whose bytes are no reply.
    bool SkipInterleavedFrames()
    {
        constexpr size_t kFrameHead = 4; // '$', the channel, the length
        while (!m_pending.empty() && m_pending[0] == '$')
        {
            if (m_pending.size() < kFrameHead)
                return false;
            const size_t length = kFrameHead + (static_cast<uint8_t>(m_pending[2]) << 8 | static_cast<uint8_t>(m_pending[3]));
            if (m_pending.size() < length)
                return false;
            m_pending.erase(0, length);
        }
        return true;
    }

    bool ReceiveMore()
    {
        if (CQVThread::WaitReadable(m_socket.GetDescriptor(), kReplyMs) != CQVThread::WaitResult::Ready)
            return false;
        char bytes[4096];
        const platform::IoResult result = m_socket.Receive(bytes, sizeof bytes);
        if (result.status == platform::IoStatus::WouldBlock)
            return true;
        if (!result.IsDone())
            return false;
        m_pending.append(bytes, result.count);
        return true;
    }

    static std::string Header(const std::string& headers, const std::string& name, const std::string& fallback)
    {
        const size_t start = headers.find("\r\n" + name + ":");
        if (start == std::string::npos)
            return fallback;
        const size_t value = headers.find_first_not_of(' ', start + name.size() + 3);
        return headers.substr(value, headers.find("\r\n", value) - value);
    }

    bool Fail(const char* what)
    {
        std::fprintf(stderr, "%s: %s failed\n", m_url.c_str(), what);
        ++g_failed;
        return false;
    }

    const std::string m_url;
    platform::File m_file;
    platform::Socket m_socket;
    std::string m_pending;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    CQVThread m_thread{"floor"};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "recording_floor SECONDS FOLDER URL...\n");
        return 2;
    }
    const int seconds = ParseInt32(argv[1]);
    const int cameras = argc - 3;
    std::list<Reader> readers;
    for (int index = 0; index < cameras; ++index)
        readers.emplace_back(argv[3 + index], std::string(argv[2]) + "/" + std::to_string(index) + ".rtp");
    // A camera that serves many readers may take a while to answer each of them.
    for (int waited = 0; g_playing + g_failed < cameras && waited < 300; ++waited)
        CQVThread::Sleep(100);
    if (g_playing != cameras)
        return 1;
    CQVThread::Sleep(kSettleMs);

    g_bytes = 0;
    std::puts("measuring");
    std::fflush(stdout);
    const std::clock_t start = std::clock();
    CQVThread::Sleep(seconds * 1000);
    const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    const double cameraSeconds = cameras * seconds;
    std::printf("%.3f %% of a core a camera, %.2f Mbit/s a camera\n", 100 * cpuSeconds / cameraSeconds,
                g_bytes * 8e-6 / cameraSeconds);
    return 0;
}
