#include "Alarm/QVFTPAlertJob.h"

#include "Network/Protocols/FTP/QVFTPClient.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"
#include "Video/QVAvi.h"

namespace
{

constexpr uint32_t kShortestIntervalMs = 10;
constexpr int32_t kFirstCounter = 1;
constexpr std::string_view kDefaultFilePattern = "#ESI_%i";

uint32_t GetCaptureInterval(int32_t fps)
{
    return std::max(fps > 0 ? 1000 / static_cast<uint32_t>(fps) : 0, kShortestIntervalMs);
}

uint32_t NotNegative(int32_t milliseconds)
{
    return static_cast<uint32_t>(std::max(milliseconds, 0));
}

bool Connect(CQVFTPClient& ftp, const CQVFTPAlert::TSettings& settings)
{
    QV_INFO("ftp", "connection to %s:%d", settings.address.c_str(), settings.port);
    const bool connected = ftp.Connect(settings.address, settings.port, settings.user, settings.password);
    QV_INFO("ftp", "%s", connected ? "connected" : "connection failed");
    return connected;
}

void Upload(CQVFTPClient& ftp, ByteSpan content, const std::string& name)
{
    QV_INFO("ftp", "put file \"%s\"", name.c_str());
    const bool sent = ftp.Upload(content, name);
    QV_INFO("ftp", "%s", sent ? "put file ok" : "put file error");
}

} // namespace

CQVFTPAlert::CQVAlert::CQVAlert(const CQVFTPAlert& destination, TCapture capture)
    : m_destination(destination), m_capture(std::move(capture)), m_nextCapture(GetCaptureInterval(m_capture.fps))
{
    m_thread.SetIdleTimeout(m_nextCapture.GetDuration());
    m_thread.Start();
}

void CQVFTPAlert::CQVAlert::SetTrigger()
{
    m_triggered = true;
    m_thread.Wake();
}

bool CQVFTPAlert::CQVAlert::Step()
{
    if (m_nextCapture.IsExpired())
    {
        Capture();
        m_nextCapture.Restart();
    }
    if (!m_collecting)
        KeepPreEventWindow();
    if (!m_collecting && m_triggered)
    {
        QV_INFO("ftp", "new event");
        m_collecting.emplace(NotNegative(m_capture.postMs) + kGraceMs);
    }
    if (m_collecting && IsEventComplete())
    {
        Deliver();
        m_images.clear();
        m_collecting.reset();
        m_triggered = false;
    }
    m_thread.WakeWithin(m_nextCapture.GetRemaining());
    return false;
}

void CQVFTPAlert::CQVAlert::Capture()
{
    std::optional<TLiveImage> image = RequestLiveImage(m_capture.camera);
    if (image && (m_images.empty() || m_images.back().time != image->time))
        m_images.push_back(std::move(*image));
}

void CQVFTPAlert::CQVAlert::KeepPreEventWindow()
{
    while (GetSpanMs() > NotNegative(m_capture.preMs))
        m_images.pop_front();
}

bool CQVFTPAlert::CQVAlert::IsEventComplete() const
{
    const uint32_t wantedMs = NotNegative(m_capture.preMs) + NotNegative(m_capture.postMs);
    return m_collecting->IsExpired() || (!m_images.empty() && GetSpanMs() >= wantedMs);
}

// Not simply the first and the last: the clock may have been set back.
std::pair<uint64_t, uint64_t> CQVFTPAlert::CQVAlert::GetTimeRange() const
{
    if (m_images.empty())
        return {};
    const auto [oldest, newest] = std::ranges::minmax_element(m_images, {}, &TLiveImage::time);
    return {oldest->time, newest->time};
}

uint64_t CQVFTPAlert::CQVAlert::GetSpanMs() const
{
    const auto [oldest, newest] = GetTimeRange();
    return FileTimeToMilliseconds(newest - oldest);
}

void CQVFTPAlert::CQVAlert::Deliver()
{
    if (m_images.empty())
    {
        QV_INFO("ftp", "event dropped : no image");
        return;
    }

    const TSettings settings = m_destination.m_settings.Get();
    const std::optional<CQVBuffer> clip = m_capture.makeVideo ? MakeClip(settings.localDirectory) : std::nullopt;
    CQVFTPClient ftp;
    if ((m_capture.makeVideo && !clip) || !Connect(ftp, settings))
        return;

    if (EnterDirectory(ftp, settings))
    {
        if (clip)
            Upload(ftp, *clip, MakeFileName(kFirstCounter, GetTimeRange().first, ".avi"));
        else
            UploadImages(ftp);
    }
    QV_INFO("ftp", "disconnect");
    ftp.Disconnect();
}

// The file has a name of its own, since all jobs share the folder, and is gone before the network can fail.
std::optional<CQVBuffer> CQVFTPAlert::CQVAlert::MakeClip(std::string_view directory) const
{
    const std::string path = JoinPath(directory, "ftp-alert-" + NewGUID().ToString() + ".avi");
    CQVBuffer clip;
    const bool made = WriteClip(path) && clip.LoadFromFile(path);
    if (FileExists(path))
        RemoveFile(path);
    QV_INFO("ftp", "%s", made ? "make avi file" : "error make avi file");
    return made ? std::optional(std::move(clip)) : std::nullopt;
}

// One damaged picture does not cost the clip.
bool CQVFTPAlert::CQVAlert::WriteClip(const std::string& path) const
{
    CQVAvi avi;
    avi.SetFramePeriod(static_cast<int>(GetSpanMs() / m_images.size()));
    if (!avi.Open(path, CQVAvi::Mode::Write))
        return false;
    const auto written = std::ranges::count_if(m_images, [&](const TLiveImage& image) { return avi.WriteFrame(image.jpeg); });
    return avi.Close() && written > 0;
}

bool CQVFTPAlert::CQVAlert::EnterDirectory(CQVFTPClient& ftp, const TSettings& settings) const
{
    const std::string directory =
        ReplaceAll(settings.path + "/" + FormatAlertName(m_capture.folderPattern, kFirstCounter, 0), "//", "/");
    if (settings.createPath || !m_capture.folderPattern.empty())
    {
        const bool made = ftp.CreateDirectory(directory);
        QV_INFO("ftp", "%smake directory \"%s\"", made ? "" : "error ", directory.c_str());
    }
    const bool entered = ftp.SetCurrentDirectory(directory);
    QV_INFO("ftp", "%schange directory \"%s\"", entered ? "" : "error ", directory.c_str());
    return entered;
}

void CQVFTPAlert::CQVAlert::UploadImages(CQVFTPClient& ftp) const
{
    int32_t counter = kFirstCounter;
    for (const TLiveImage& image : m_images)
    {
        if (m_thread.IsStopRequested())
            return;
        Upload(ftp, image.jpeg, MakeFileName(counter++, image.time, ".jpg"));
    }
}

std::string CQVFTPAlert::CQVAlert::MakeFileName(int32_t counter, uint64_t time, std::string_view extension) const
{
    const std::string_view pattern = m_capture.filePattern.empty() ? kDefaultFilePattern : m_capture.filePattern;
    return FormatAlertName(pattern, counter, time).append(extension);
}
