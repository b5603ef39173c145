// What it costs to pull 1080p, 25 frames/s, 4 Mbit/s H.264 streams from the simulated camera, each on a thread of its own.
//
//     rtsp_client_bench [cameras = 16] [transport = 2] [seconds = 10]
#include "Network/Protocols/RTP/Client/QVRTSPClient.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "System/Thread/QVThread.h"
#include "support/LogCapture.h"
#include "support/RtspCamera.h"

#include <cstdio>
#include <ctime>
#include <list>

namespace
{

// Each Puller steps an RTSP client on a thread of its own and adds the frames it takes to two
// counters that all pullers share, hence atomic. main starts the camera, then the pullers, lets
// them settle and clears the counters before it measures. The totals are then divided by cameras
// times seconds.
constexpr uint32_t kSettleMs = 3000;

std::atomic<uint64_t> g_frames{0};
std::atomic<uint64_t> g_bytes{0};

class Puller
{
public:
    Puller(uint16_t port, RtspTransport transport)
    {
        m_client.SetReader(&m_thread);
        m_client.SetTransport(transport);
        m_client.SetCredentials("/live", "", "");
        m_client.Connect("127.0.0.1", port);
        m_thread.Start();
    }

    // Members are destroyed in reverse order, the client and the frame before the thread, so the
    // thread must stop here, while what its step uses still exists.
    ~Puller() { m_thread.Stop(); }

private:
    bool Step()
    {
        const bool active = m_client.Step();
        uint64_t time = 0;
        // Without a frame the client's own answer is returned; after a frame the step returns true
        // whatever the client said.
        if (!m_client.GetVideoFrame(m_frame, time))
            return active;
        ++g_frames;
        g_bytes += m_frame.GetSize();
        return true;
    }

    CQVThread m_thread{"puller", [this] { return Step(); }};
    CQVRTSPClient m_client;
    CQVBuffer m_frame;
};

double ResidentMiB()
{
    const std::string status = test::ReadFile("/proc/self/status");
    std::string kibibytes;
    ExtractValueAfterKey(status, "VmRSS:", kibibytes, 0, " \t", " ");
    // VmRSS is given in units of 1,024 bytes, so 20480 becomes 20 MiB.
    return ParseUInt32(kibibytes) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const auto argument = [&](int index, int fallback) { return index < argc ? ParseInt32(argv[index]) : fallback; };
    const int cameras = argument(1, 16);
    const int seconds = argument(3, 10);
    const test::RtspCamera camera(
        {"--shared", "--size", "1920x1080", "--bitrate", "4000", "--pattern", "smpte", "--frames", "25"});

    // Taken with the camera already up, so that the growth printed at the end leaves out its
    // start.
    const double idleMiB = ResidentMiB();
    std::list<Puller> pullers;
    for (int index = 0; index < cameras; ++index)
        pullers.emplace_back(camera.Port(), static_cast<RtspTransport>(argument(2, 2)));
    CQVThread::Sleep(kSettleMs);

    const test::LogCapture warnings(LogLevel::Warning);
    g_frames = g_bytes = 0;
    // The clock adds up the processor time of all threads in the process. With 16 cameras over 10
    // s, 8 s of it print as 5 % of a core each.
    const std::clock_t start = std::clock();
    CQVThread::Sleep(seconds * 1000);
    const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    const double cameraSeconds = cameras * seconds;
    std::printf("each of %d cameras: %.1f frames/s, %.2f Mbit/s, %.3f %% of a core, %.2f MiB\n%s", cameras,
                g_frames / cameraSeconds, g_bytes * 8e-6 / cameraSeconds, 100 * cpuSeconds / cameraSeconds,
                (ResidentMiB() - idleMiB) / cameras, warnings.Text().c_str());
}
