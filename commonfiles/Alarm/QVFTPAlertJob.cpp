/*
 * Runs one job as a small state machine, advanced by Step on the job's own thread. Capture polls
 * the camera into m_images, which is trimmed to the pre-event span until a trigger opens
 * m_collecting. Once enough time is covered, PrepareDelivery moves the pictures into m_delivery,
 * and Deliver tries to upload them, if need be over several attempts between which capture goes on
 * for the next event. Other threads only set m_triggered; it stays set until the event is
 * delivered or dropped, which merges further triggers into it.
 */
#include "Alarm/QVFTPAlertJob.h"

#include "Network/Protocols/FTP/QVFTPClient.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/Text.h"
#include "Video/QVAvi.h"
#include "Video/QVJpeg.h"

#include <vector>

namespace
{

constexpr uint32_t kShortestIntervalMs = 10;
constexpr int32_t kFirstCounter = 1;
constexpr std::string_view kDefaultFilePattern = "#ESI_%i";

uint32_t GetCaptureInterval(int32_t fps)
{
    // 25 fps gives 40 ms and 200 fps would give 5, raised to 10. Zero or less also gives 10, which
    // polls fast enough to catch the pictures of ordinary cameras.
    return std::max(fps > 0 ? 1000 / static_cast<uint32_t>(fps) : 0, kShortestIntervalMs);
}

uint32_t NotNegative(int32_t milliseconds)
{
    // A negative value cast directly would become a span of weeks.
    return static_cast<uint32_t>(std::max(milliseconds, 0));
}

bool Connect(CQVFTPClient& ftp, const CQVFTPAlert::TSettings& settings)
{
    QV_INFO("ftp", "connection to %s:%d", settings.address.c_str(), settings.port);
    const bool connected = ftp.Connect(settings.address, settings.port, settings.user, settings.password);
    QV_INFO("ftp", "%s", connected ? "connected" : "connection failed");
    return connected;
}

bool Upload(CQVFTPClient& ftp, ByteSpan content, const std::string& name)
{
    QV_INFO("ftp", "put file \"%s\"", name.c_str());
    const bool sent = ftp.Upload(content, name);
    QV_INFO("ftp", "%s", sent ? "put file ok" : "put file error");
    return sent;
}

// What a lost event whose clip the local folder never took names after its reason: it reads alike in every language.
constexpr std::string_view kClipNotWritten = "AVI";

// Not simply the first and the last: the clock may have been set back.
std::pair<uint64_t, uint64_t> TimeRangeOf(const std::deque<TLiveImage>& images)
{
    if (images.empty())
        return {};
    const auto [oldest, newest] = std::ranges::minmax_element(images, {}, &TLiveImage::time);
    return {oldest->time, newest->time};
}

uint64_t SpanOf(const std::deque<TLiveImage>& images)
{
    const auto [oldest, newest] = TimeRangeOf(images);
    return newest - oldest;
}

// A clip begins with a picture that decodes; without one, no attempt can make it.
bool HasDecodablePicture(const std::deque<TLiveImage>& images)
{
    return std::ranges::any_of(images, [](const TLiveImage& image) {
        CQVJpeg picture;
        return picture.Load(image.jpeg);
    });
}

CQVDeliveryRetry::Outcome FailureOf(const CQVFTPClient& ftp)
{
    // The distinction matters to Deliver: a temporary failure is reported as a server out of
    // reach, a lasting one as a refusal.
    return ftp.IsTemporaryFailure() ? CQVDeliveryRetry::Outcome::Unreachable : CQVDeliveryRetry::Outcome::Refused;
}

} // namespace

// The interval is read from m_capture because the parameter has been moved from by then.
CQVFTPAlert::CQVAlert::CQVAlert(const CQVFTPAlert& destination, TCapture capture)
    : m_destination(destination), m_capture(std::move(capture)), m_nextCapture(GetCaptureInterval(m_capture.fps))
{
    // The timeout and the stop hook are set before the thread starts, so it runs with both from
    // its first step.
    m_thread.SetIdleTimeout(m_nextCapture.GetDuration());
    m_thread.SetOnStop([this] { WarnUnsent(); });
    m_thread.Start();
}

void CQVFTPAlert::CQVAlert::WarnUnsent() const
{
    // m_triggered alone covers a trigger that Step has not yet turned into an event.
    if (m_delivery || m_collecting || m_triggered)
        m_unsent.ReportUnsent(std::vector{m_destination.GetName()},
                              "'" + m_destination.GetName() + "' stopped with an event unsent");
}

void CQVFTPAlert::CQVAlert::SetTrigger()
{
    // Set before the wake, so that the step it causes finds the trigger.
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
    // Trimming pauses during an event, or the pictures from before the trigger would be lost as
    // new ones arrive.
    if (!m_collecting)
        KeepPreEventWindow();
    // m_triggered stays set during a delivery, so without the test of m_delivery the same trigger
    // would open a second event.
    if (!m_collecting && !m_delivery && m_triggered)
    {
        QV_INFO("ftp", "new event");
        // This timer is the limit for a camera that stops giving pictures; normally the span of
        // the pictures ends the event earlier.
        m_collecting.emplace(NotNegative(m_capture.postMs) + kGraceMs);
    }
    if (m_collecting && IsEventComplete())
    {
        PrepareDelivery();
        // PrepareDelivery may have moved the pictures out; clearing puts the deque back into a
        // known state.
        m_images.clear();
        m_collecting.reset();
    }
    if (m_delivery && m_retry.IsDue())
        Deliver();
    // The thread sleeps until the next capture, or until the next attempt if that comes first.
    m_thread.WakeWithin(m_nextCapture.GetRemaining());
    if (m_delivery)
        m_thread.WakeWithinClock(m_retry.GetRemaining());
    return false;
}

void CQVFTPAlert::CQVAlert::Capture()
{
    std::optional<TLiveImage> image = RequestLiveImage(m_capture.camera);
    // Polling can be faster than the camera. An unchanged time means the same picture, which must
    // not be stored twice.
    if (image && (m_images.empty() || m_images.back().time != image->time))
        m_images.push_back(std::move(*image));
}

void CQVFTPAlert::CQVAlert::KeepPreEventWindow()
{
    // With preMs 5000 and pictures at 0, 2, 4 and 6 s, the span of 6000 drops the first and the
    // remaining 4000 ends the loop. A single picture spans 0, so the deque is not emptied here.
    while (GetSpanMs() > NotNegative(m_capture.preMs))
        m_images.pop_front();
}

bool CQVFTPAlert::CQVAlert::IsEventComplete() const
{
    const uint32_t wantedMs = NotNegative(m_capture.preMs) + NotNegative(m_capture.postMs);
    // With both periods 0 an empty deque would already meet the wanted span of 0, so at least one
    // picture is awaited until the timer runs out.
    return m_collecting->IsExpired() || (!m_images.empty() && GetSpanMs() >= wantedMs);
}

std::pair<uint64_t, uint64_t> CQVFTPAlert::CQVAlert::GetTimeRange() const
{
    return TimeRangeOf(m_images);
}

uint64_t CQVFTPAlert::CQVAlert::GetSpanMs() const
{
    return FileTimeToMilliseconds(SpanOf(m_images));
}

// The triggers that came meanwhile belong to this event.
void CQVFTPAlert::CQVAlert::PrepareDelivery()
{
    if (m_images.empty())
    {
        QV_INFO("ftp", "event dropped : no image");
        // Deliver will not run for this event, so the trigger is cleared here; otherwise the next
        // step would open the event again.
        m_triggered = false;
        return;
    }
    // Checked before any attempt, because MakeClip's failures are retried and this one would not
    // pass with time.
    if (m_capture.makeVideo && !HasDecodablePicture(m_images))
    {
        QV_INFO("ftp", "error make avi file");
        QV_WARNING("ftp", "'%s' drops its event : none of its %zu pictures can be decoded", m_destination.GetName().c_str(),
                   m_images.size());
        m_images.clear();
        m_triggered = false;
        return;
    }
    TDelivery delivery;
    // Must be read before the move, since GetTimeRange looks at m_images.
    delivery.firstTime = GetTimeRange().first;
    delivery.images = std::move(m_images);
    m_delivery = std::move(delivery);
}

void CQVFTPAlert::CQVAlert::Deliver()
{
    const CQVDeliveryRetry::Outcome outcome = TryDelivery(*m_delivery);
    const TSettings settings = m_destination.m_settings.Get();
    const std::string target = settings.address + ":" + std::to_string(settings.port);
    const std::string_view detail = m_capture.makeVideo && !m_delivery->clip ? kClipNotWritten : std::string_view();
    // A stop during the upload leaves m_delivery in place, where WarnUnsent finds it. Otherwise
    // KeepsAfter decides whether the event is tried again.
    if (m_thread.IsStopRequested() || m_retry.KeepsAfter(outcome, m_destination.GetName(), target, detail))
        return;
    m_delivery.reset();
    m_triggered = false;
}

CQVDeliveryRetry::Outcome CQVFTPAlert::CQVAlert::TryDelivery(TDelivery& delivery)
{
    // The clip is built before connecting and kept in the delivery, so a later attempt uploads it
    // without building it again.
    if (m_capture.makeVideo && !delivery.clip && !(delivery.clip = MakeClip(delivery)))
        return CQVDeliveryRetry::Outcome::Unreachable;
    const TSettings settings = m_destination.m_settings.Get();
    CQVFTPClient ftp;
    if (!Connect(ftp, settings))
        return FailureOf(ftp);

    auto outcome = CQVDeliveryRetry::Outcome::Delivered;
    // The directory comes first because the uploads use bare file names, relative to the current
    // directory.
    if (!EnterDirectory(ftp, settings, delivery))
        outcome = FailureOf(ftp);
    else if (delivery.clip)
        outcome = Upload(ftp, *delivery.clip, MakeFileName(kFirstCounter, delivery.firstTime, ".avi"))
                      ? CQVDeliveryRetry::Outcome::Delivered
                      : FailureOf(ftp);
    else if (!UploadImages(ftp, delivery))
        outcome = CQVDeliveryRetry::Outcome::Unreachable;
    else if (delivery.taken == 0)
        outcome = CQVDeliveryRetry::Outcome::Refused; // an event of which the server took nothing is lost
    QV_INFO("ftp", "disconnect");
    ftp.Disconnect();
    return outcome;
}

// The file has a name of its own, since all jobs share the folder, and is gone before the network can fail. A folder that takes
// no file, as a full disk, keeps the event in hand as a server that cannot be reached does, until the free-space pass has made
// room: it is said once an event.
std::optional<CQVBuffer> CQVFTPAlert::CQVAlert::MakeClip(TDelivery& delivery) const
{
    const std::string directory = m_destination.GetLocalDirectory();
    const std::string path = JoinPath(directory, "ftp-alert-" + NewGUID().ToString() + ".avi");
    CQVBuffer clip;
    const bool made = WriteClip(path, delivery.images) && clip.LoadFromFile(path);
    // Also removes a partly written file after a failure.
    if (FileExists(path))
        RemoveFile(path);
    QV_INFO("ftp", "%s", made ? "make avi file" : "error make avi file");
    if (!made && !std::exchange(delivery.clipRefused, true))
        QV_WARNING("ftp", "'%s' cannot write the clip of its event in '%s' : it is kept and tried again",
                   m_destination.GetName().c_str(), directory.c_str());
    return made ? std::optional(std::move(clip)) : std::nullopt;
}

// One damaged picture does not cost the clip.
bool CQVFTPAlert::CQVAlert::WriteClip(const std::string& path, const std::deque<TLiveImage>& images) const
{
    CQVAvi avi;
    // PrepareDelivery makes no delivery without pictures, so the divisor is not 0.
    avi.SetFramePeriod(static_cast<int>(FileTimeToMilliseconds(SpanOf(images)) / images.size()));
    if (!avi.Open(path, CQVAvi::Mode::Write))
        return false;
    const auto written = std::ranges::count_if(images, [&](const TLiveImage& image) { return avi.WriteFrame(image.jpeg); });
    // Close comes first in the condition, so the file is closed even when no frame was written.
    return avi.Close() && written > 0;
}

bool CQVFTPAlert::CQVAlert::EnterDirectory(CQVFTPClient& ftp, const TSettings& settings, TDelivery& delivery) const
{
    // Worked out on the first attempt and then kept, so that retries use the same folder even if
    // the pattern holds the time. Path "/" with folder "cam" gives "//cam", reduced to "/cam".
    if (delivery.directory.empty())
        delivery.directory =
            ReplaceAll(settings.path + "/" + FormatAlertName(m_capture.folderPattern, kFirstCounter, 0), "//", "/");
    const std::string& directory = delivery.directory;
    // A folder pattern can name a new folder for each event, so it asks for creation even when
    // createPath is off.
    if (settings.createPath || !m_capture.folderPattern.empty())
    {
        // A failure is only logged, as the folder may exist already; entering it is the real test.
        const bool made = ftp.CreateDirectory(directory);
        QV_INFO("ftp", "%smake directory \"%s\"", made ? "" : "error ", directory.c_str());
    }
    const bool entered = ftp.SetCurrentDirectory(directory);
    QV_INFO("ftp", "%schange directory \"%s\"", entered ? "" : "error ", directory.c_str());
    return entered;
}

// A picture that the server refuses for good is passed over, and the event is lost only if it took none; a picture that it
// could not take now stops the upload, to be taken up again from there.
bool CQVFTPAlert::CQVAlert::UploadImages(CQVFTPClient& ftp, TDelivery& delivery) const
{
    for (; delivery.uploaded < delivery.images.size(); ++delivery.uploaded)
    {
        const TLiveImage& image = delivery.images[delivery.uploaded];
        // Derived from the index, so a picture keeps its number when a later attempt resumes:
        // index 4 is counter 5.
        const auto counter = static_cast<int32_t>(kFirstCounter + delivery.uploaded);
        // Checked before each picture, so a stop waits for one upload at most, not for the whole
        // event.
        if (m_thread.IsStopRequested())
            return false;
        if (Upload(ftp, image.jpeg, MakeFileName(counter, image.time, ".jpg")))
            ++delivery.taken;
        else if (ftp.IsTemporaryFailure())
            return false;
    }
    return true;
}

std::string CQVFTPAlert::CQVAlert::MakeFileName(int32_t counter, uint64_t time, std::string_view extension) const
{
    const std::string_view pattern = m_capture.filePattern.empty() ? kDefaultFilePattern : m_capture.filePattern;
    // The extension is added after the name has been cleaned, so a pattern cannot alter it. With
    // the default pattern the counter tells apart pictures of the same second: the third ends in
    // "_3.jpg".
    return FormatAlertName(pattern, counter, time).append(extension);
}
