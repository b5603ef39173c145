// The least that recording these cameras can cost: a thread a camera asks for its stream over interleaved TCP, then only waits
// for bytes, as the server's stream threads wait, and appends them to a file, parsing nothing. bench/run measures it beside the
// recording line, on the same cameras, as that line's floor.
//
//     recording_floor SECONDS FOLDER URL... [--every MS URL...]
//
// The cameras before any --every write a mebibyte at a time, about two seconds of a camera; those after `--every MS` write what
// they hold as well at the last read before what they wrote last would be MS milliseconds old less the server's margin for its
// writes (kWriteMarginMs, RecordingBatches::kWriteMarginMs), as the server does so that a kill costs it no more than MS: the
// floor that keeps the server's promise. A kill loses what came since the last write, so the next read, which comes after the
// longest pause between reads seen lately (a frame's time), must not be awaited past that age. Both groups play at once, so they
// are measured over the same seconds.
//
// Prints "measuring" once all have played for a few seconds, so that a caller can measure something else over the same time,
// then a line a group: the processor time of its receiving threads in % of a core a camera, what each camera sent, the longest
// time between two writes of a reader (what a kill would have lost at most), and the part of that time that went to writing,
// which a caller sets beside a recording's writing side.
#include "System/Text/Format.h"
#include "System/Thread/QVThread.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Socket.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr uint32_t kSettleMs = 3000;
constexpr uint32_t kReplyMs = 5000;
constexpr size_t kChunk = size_t{1} << 20; // written to the file when less than a read's room is left
constexpr size_t kReadRoom = size_t{64} << 10;
constexpr int64_t kWriteMarginMs = 20; // as the server's recording threads keep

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
    // `everyMs`: 0 to write only when a mebibyte has gathered.
    Reader(std::string url, const std::string& file, int64_t everyMs) : m_url(std::move(url)), m_everyMs(everyMs)
    {
        if (!m_file.Open(platform::NativeString(file),
                         {.access = platform::Access::Write, .creation = platform::Creation::CreateOrEmpty}))
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
        m_buffer.resize(kChunk);
        m_thread.SetOnStart([this] { return Connect(); });
        m_thread.SetOnStep([this] { return Step(); });
        m_thread.SetIdleTimeout(platform::kWaitForever);
        m_thread.Start();
    }

    ~Reader() { m_thread.Stop(); } // every wait of the worker ends on the stop

    int64_t GetEveryMs() const { return m_everyMs; }
    // Since the start of the measure.
    uint64_t GetBytes() const { return m_bytes; }
    double GetCpuSeconds() const { return CpuSeconds(m_cpuClock.load()); }
    double GetWritingSeconds() const { return static_cast<double>(m_writingNs.load()) * 1e-9; }
    int64_t GetLongestApartMs() const { return m_longestApartMs; }
    void StartMeasure()
    {
        m_bytes = 0;
        m_longestApartMs = 0;
    }

private:
    // As the server's stream thread: one read a wake-up, and back to sleep until the socket is readable again. The first step
    // comes only once the start has set the stream up.
    bool Step()
    {
        const platform::IoResult result = m_socket.Receive(m_buffer.data() + m_used, kReadRoom);
        if (result.IsDone())
        {
            const int64_t nowMs = platform::TickMs();
            m_longestPauseMs = std::max(m_longestPauseMs, nowMs - m_readMs);
            m_readMs = nowMs;
            m_used += result.count;
            m_bytes += result.count;
            if (kChunk - m_used < kReadRoom || IsTimeToWrite(nowMs))
                Flush();
        }
        else if (result.status != platform::IoStatus::WouldBlock)
        {
            std::fprintf(stderr, "%s: the camera ended the stream\n", m_url.c_str());
            m_thread.StopWakingOnReadable(m_socket.GetDescriptor());
        }
        return false;
    }

    // What a write takes came by the time of the write, so its age is the time since then; by the next read it will be older by
    // as much as the longest pause between reads over the last writes' time.
    bool IsTimeToWrite(int64_t nowMs) const
    {
        return m_everyMs > 0 && nowMs + m_expectedPauseMs - m_writtenMs >= m_everyMs - kWriteMarginMs;
    }

    static double CpuSeconds(clockid_t clock)
    {
        timespec spent{};
        return clock_gettime(clock, &spent) == 0 ? static_cast<double>(spent.tv_sec) + spent.tv_nsec * 1e-9 : 0;
    }

    // The write's own processor time, the system's part of it included, is counted apart.
    void Flush()
    {
        const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        if (m_file.Write(m_buffer.data(), m_used) != m_used)
            std::fprintf(stderr, "a write failed\n");
        m_writingNs += static_cast<uint64_t>((CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before) * 1e9);
        m_used = 0;
        const int64_t nowMs = platform::TickMs();
        m_longestApartMs = std::max(m_longestApartMs.load(), nowMs - m_writtenMs);
        m_writtenMs = nowMs;
        m_expectedPauseMs = std::exchange(m_longestPauseMs, 0);
    }

    bool Connect()
    {
        clockid_t cpuClock{};
        if (pthread_getcpuclockid(pthread_self(), &cpuClock) == 0)
            m_cpuClock = cpuClock;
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
        m_writtenMs = m_readMs = platform::TickMs();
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
    const int64_t m_everyMs;
    int64_t m_writtenMs = 0;
    int64_t m_readMs = 0;
    int64_t m_longestPauseMs = 0;             // between two reads since the last write
    int64_t m_expectedPauseMs = 0;            // the same over the time between the last two writes
    std::atomic<int64_t> m_longestApartMs{0}; // between two writes, since the start of the measure
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<uint64_t> m_writingNs{0};                       // the processor time of its writes, since it began
    std::atomic<clockid_t> m_cpuClock{CLOCK_THREAD_CPUTIME_ID}; // the reader's own, once it runs
    platform::File m_file;
    platform::Socket m_socket;
    std::string m_pending;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    CQVThread m_thread{m_everyMs > 0 ? "floor-every" : "floor"}; // names that tell the two groups apart to perf
};

// The processor time and the bytes of the readers that write at one cadence, so far.
struct Group
{
    int cameras = 0;
    double cpuSeconds = 0;
    double writingSeconds = 0;
    uint64_t bytes = 0;
    int64_t longestApartMs = 0;
};

std::map<int64_t, Group> Measure(const std::list<Reader>& readers)
{
    std::map<int64_t, Group> groups;
    for (const Reader& reader : readers)
    {
        Group& group = groups[reader.GetEveryMs()];
        ++group.cameras;
        group.cpuSeconds += reader.GetCpuSeconds();
        group.writingSeconds += reader.GetWritingSeconds();
        group.bytes += reader.GetBytes();
        group.longestApartMs = std::max(group.longestApartMs, reader.GetLongestApartMs());
    }
    return groups;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "recording_floor SECONDS FOLDER URL... [--every MS URL...]\n");
        return 2;
    }
    const int seconds = ParseInt32(argv[1]);
    std::list<Reader> readers;
    int64_t everyMs = 0;
    for (int index = 3; index < argc; ++index)
    {
        if (std::string(argv[index]) == "--every" && index + 1 < argc)
        {
            everyMs = ParseInt32(argv[++index]);
            continue;
        }
        const std::string file = std::string(argv[2]) + "/" + std::to_string(readers.size()) + ".rtp";
        readers.emplace_back(argv[index], file, everyMs);
    }
    const int cameras = static_cast<int>(readers.size());
    // A camera that serves many readers may take a while to answer each of them.
    for (int waited = 0; g_playing + g_failed < cameras && waited < 300; ++waited)
        CQVThread::Sleep(100);
    if (cameras == 0 || g_playing != cameras)
        return 1;
    CQVThread::Sleep(kSettleMs);

    for (Reader& reader : readers)
        reader.StartMeasure();
    const std::map<int64_t, Group> before = Measure(readers);
    std::puts("measuring");
    std::fflush(stdout);
    CQVThread::Sleep(seconds * 1000);
    const std::map<int64_t, Group> after = Measure(readers);
    for (const auto& [every, group] : after)
    {
        const double cameraSeconds = group.cameras * seconds;
        const double cpuSeconds = group.cpuSeconds - before.at(every).cpuSeconds;
        const double writingSeconds = group.writingSeconds - before.at(every).writingSeconds;
        std::printf("%.3f %% of a core a camera, %.2f Mbit/s a camera", 100 * cpuSeconds / cameraSeconds,
                    group.bytes * 8e-6 / cameraSeconds);
        if (every > 0)
            std::printf(", writing every %lld ms, at most %lld ms apart", static_cast<long long>(every),
                        static_cast<long long>(group.longestApartMs));
        std::printf("; writing %.3f %%\n", 100 * writingSeconds / cameraSeconds);
    }
    return 0;
}
