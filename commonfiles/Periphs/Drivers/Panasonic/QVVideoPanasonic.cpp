/*
 * Turns the stream settings into the requests that the cameras take: configuration posts, numbered
 * from 0, and the path of the stream itself. CQVVideoPanasonic puts a step in front: its Prelude
 * phase fetches an identifier, and only then does the base class go on from Start, with the
 * identifier in the stream path and in the keep-alive requests. The other classes have no such
 * step and only supply paths and posts. When the device uses default parameters, size, rate and
 * quality are left out, so that the camera's own settings stand.
 */
#include "Periphs/Drivers/Panasonic/QVVideoPanasonic.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "System/Config/QVTVX.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"

namespace
{

constexpr uint32_t kSlowRates = 100000; // from which one picture a period of seconds is asked for
constexpr std::string_view kForm = "application/x-www-form-urlencoded";
constexpr std::string_view kUidQuery = "/cgi-bin/getuid?FILE=2&vcodec=jpeg";
constexpr uint32_t kKeepAliveDrainMs = 200;
constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kRtspPort = 554;

TDeviceRequest Post(std::string path, std::string body)
{
    return {.method = HttpMethod::Post, .path = std::move(path), .body = std::move(body), .contentType = std::string(kForm)};
}

std::string Width(const TVideoSettings& settings)
{
    return FormatInt32(ParseResolution(settings.resolutionText).width);
}

// The camera's steps of frame rate for a wanted one; the slow range asks for one a second.
int32_t PickJpegRate(int32_t frameRate)
{
    // Taken as unsigned, so a negative rate also lands in the slow range.
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate > kSlowRates)
        return 1;
    // The first step that is not below the wanted rate wins: 4 gives 5, 7 gives 10 and 12 gives
    // 15. Zero means no limit was set and gives 30. The table has to stay in rising order.
    constexpr std::array<std::pair<uint32_t, int32_t>, 8> kSteps{
        {{0, 30}, {1, 1}, {2, 2}, {3, 3}, {5, 5}, {6, 6}, {10, 10}, {15, 15}}};
    for (const auto& [upTo, step] : kSteps)
    {
        if (rate <= upTo)
            return step;
    }
    // Reached by rates from 16 up to the slow range.
    return 30;
}

int32_t PickH264Rate(int32_t frameRate)
{
    // The encoder has steps of its own: 11 gives 12, 16 gives 20, and the last row turns whatever
    // is above 20 into 30.
    constexpr std::array<std::pair<int32_t, int32_t>, 9> kSteps{
        {{0, 30}, {1, 1}, {3, 3}, {5, 5}, {10, 10}, {12, 12}, {15, 15}, {20, 20}, {INT32_MAX, 30}}};
    for (const auto& [upTo, step] : kSteps)
    {
        if (frameRate <= upTo)
            return step;
    }
    return 30;
}

// Of the two-level and three-level quality texts, by the compression setting.
std::string_view PickQuality(int32_t compression, std::string_view low, std::string_view middle, std::string_view high)
{
    // Only 30 and 70 are told apart; other values, 50 among them, give the middle text. For JPEG
    // the camera's numbers run the other way: 30 is sent as 9 and 70 as 0.
    return compression == 30 ? low : compression == 70 ? high : middle;
}

std::string UpsideDown(const TVideoSettings& settings)
{
    return settings.rotation == 180 ? "upsidedown=1" : "upsidedown=0";
}

} // namespace

CQVVideoPanasonic::CQVVideoPanasonic() : WithDevicePaths(false)
{
    m_keepAliveTimer.Start(kKeepAlivePeriodMs);
    m_keepAlive.GetSocket().SetReader(&GetThread());
}

std::string CQVVideoPanasonic::ReadUid(const CQVBuffer& reply)
{
    // A reply that cannot be decoded counts as an empty body and so ends as an empty identifier,
    // which QueryUid treats as a failure.
    const std::string body = GetDecodedReply(reply).value_or("");
    std::string uid;
    if (ExtractValueAfterKey(body, "UID", uid, 0, "=: ", "?&\r\n") < 0)
        return {};
    // Cut before the encoding, so that the limit counts the camera's own characters and no escape
    // sequence is split.
    uid.resize(std::min(uid.size(), kMaxUidLength));
    return UrlEncode(uid);
}

bool CQVVideoPanasonic::Connect()
{
    if (!WithDevicePaths::Connect())
        return false;
    // Each connection asks for a new identifier; one from an earlier connection is not used again.
    m_uid.clear();
    m_uidAsked = false;
    SetPhase(Phase::Prelude);
    return true;
}

bool CQVVideoPanasonic::Disconnect()
{
    if (m_keepAlive.IsConnected())
        m_keepAlive.Disconnect();
    return WithDevicePaths::Disconnect();
}

bool CQVVideoPanasonic::Process()
{
    if (GetPhase() == Phase::Prelude)
        return QueryUid();
    return WithDevicePaths::Process();
}

bool CQVVideoPanasonic::QueryUid()
{
    DeviceHttpClient& client = GetHttpClient();
    if (!m_uidAsked)
    {
        // The stream's own HTTP client serves the query, so whatever it still had open is closed
        // first.
        client.Disconnect();
        if (!client.ConnectToDevice() || !client.SendGet(kUidQuery))
        {
            Fail("no answer to the identifier query");
            return true;
        }
        m_uidReply.Clear();
        m_uidAsked = true;
        return true;
    }
    client.GetSocket().ReceiveWaiting();
    if (!client.ReadResponse(m_uidReply))
    {
        // An unfinished reply keeps the phase at Prelude, and the next call reads on into the same
        // buffer.
        if (client.HasError())
            Fail("the identifier query was cut short");
        return false;
    }
    // Closed before Start, which leaves the client free for the requests that follow.
    client.Disconnect();
    m_uid = ReadUid(m_uidReply);
    if (m_uid.empty())
    {
        Fail("the camera gave no identifier");
        return true;
    }
    SetPhase(Phase::Start);
    return true;
}

bool CQVVideoPanasonic::StreamStep()
{
    // Called first and kept in a variable: behind the || it would be skipped whenever the stream
    // itself had work, and a busy stream would then send no keep-alive.
    const bool keptAlive = KeepAlive();
    return WithDevicePaths::StreamStep() || keptAlive;
}

// A request on a connection of its own, set up as the stream's; its reply is drained for a moment and then dropped.
bool CQVVideoPanasonic::KeepAlive()
{
    if (m_keepAlive.IsConnected())
    {
        CQVBuffer drained;
        m_keepAlive.GetSocket().ReceiveWaiting();
        (void)m_keepAlive.ReadAvailable(drained);
        if (!m_keepAliveClose.IsExpired())
        {
            // Asks the thread to come back by the end of the drain time, so that the close does
            // not depend on stream data arriving.
            GetThread().WakeWithin(m_keepAliveClose.GetRemaining());
            return false;
        }
        m_keepAlive.Disconnect();
        return true;
    }
    // The phase is tested first, so the timer is read and restarted only while streaming.
    if (GetPhase() != Phase::Streaming || !m_keepAliveTimer.IsExpiredRestart())
        return false;
    // Set up again for each request, so that a changed address or login of the device is picked
    // up.
    m_keepAlive.Configure(*GetPeriph());
    if (m_keepAlive.ConnectToDevice() && m_keepAlive.SendGet(GetPaths().GetKeepAliveRequest() + "&UID=" + m_uid))
        m_keepAliveClose.Start(kKeepAliveDrainMs);
    else
        m_keepAlive.Disconnect();
    return true;
}

CQVVideoHTTP::TPollingMode CQVVideoPanasonic::GetPollingMode() const
{
    return ThrottleAtSlowRates();
}

CQVVideoHTTP::TStreamRequest CQVVideoPanasonic::GetStreamRequest()
{
    const TVideoSettings& settings = GetSettings();
    // At 640x480 and 12 pictures a second this gives
    // /cgi-bin/jpeg?connect=start&resolution=640&framerate=15&vmdinfo=none, followed by the
    // identifier. Only the width is sent.
    std::string path = GetPaths().GetJpegStreamPath() + "connect=start";
    if (!GetPaths().UsesDefaultParameters())
        path +=
            "&resolution=" + Width(settings) + "&framerate=" + FormatInt32(PickJpegRate(settings.frameRate)) + "&vmdinfo=none";
    return {.path = path + "&UID=" + m_uid};
}

std::optional<TDeviceRequest> CQVVideoPanasonic::GetConfigRequest(int index)
{
    if (index != 0 || GetPaths().UsesDefaultParameters())
        return std::nullopt;
    return Post(GetPaths().GetJpegSettingsPath(),
                "jpeg_quality=" + std::string(PickQuality(GetSettings().quality, "9", "5", "0")));
}

CQVVideoHTTP::TPollingMode CQVVideoPanasonicBB::GetPollingMode() const
{
    return ThrottleAtSlowRates();
}

CQVVideoHTTP::TStreamRequest CQVVideoPanasonicBB::GetStreamRequest()
{
    const TVideoSettings& settings = GetSettings();
    std::string path = GetPaths().GetMotionJpegPath();
    if (!GetPaths().UsesDefaultParameters())
    {
        path += "Resolution=" + settings.resolutionText;
        // A quality other than these three is left out of the query.
        if (settings.quality == 30)
            path += "&Quality=Motion";
        else if (settings.quality == 50)
            path += "&Quality=Standard";
        else if (settings.quality == 70)
            path += "&Quality=Clarity";
    }
    return {.path = path};
}

std::optional<TDeviceRequest> CQVVideoPanasonicBB::GetConfigRequest(int index)
{
    if (index != 0 || GetPaths().UsesDefaultParameters())
        return std::nullopt;
    const TVideoSettings& settings = GetSettings();
    // The picture rate travels here because the stream query of this interface has no field for
    // it.
    return Post(GetPaths().GetJpegSettingsPath(),
                "jpeg_resolution=" + Width(settings) + "&jpeg_interval=" + FormatInt32(PickJpegRate(settings.frameRate)) +
                    "&jpeg_quality=" + std::string(PickQuality(settings.quality, "9", "5", "0")));
}

// One picture a period is fetched on its own: a stream kept open for one picture would be dropped and never asked again.
CQVVideoHTTP::TPollingMode CQVVideoPanasonicWVMJPEG::GetPollingMode() const
{
    return PollAtSlowRates();
}

CQVVideoHTTP::TStreamRequest CQVVideoPanasonicWVMJPEG::GetStreamRequest()
{
    const TVideoSettings& settings = GetSettings();
    // In the slow range each request fetches one still picture, so the path changes and no rate is
    // sent. This has to agree with GetPollingMode, which polls at the same rates.
    const bool slow = GetSlowRatePeriodMs(settings.frameRate).has_value();
    std::string path = slow ? GetPaths().GetStillImagePath() : GetPaths().GetMotionJpegStreamPath();
    if (GetPaths().UsesDefaultParameters())
        return {.path = path};
    path += "Resolution=" + settings.resolutionText;
    // Unlike the first models, the rate goes out as it is, without rounding to a step; only zero
    // is replaced, by 30.
    if (!slow)
        path += "&Framerate=" + (settings.frameRate == 0 ? std::string("30") : FormatUInt32(settings.frameRate));
    return {.path = path};
}

std::optional<TDeviceRequest> CQVVideoPanasonicWVMJPEG::GetConfigRequest(int index)
{
    const CQVPeriphPanasonicWV& driver = GetPaths();
    const TVideoSettings& settings = GetSettings();
    // Sent even with default parameters, as the image mode belongs to the device's display mode
    // and not to the encoder settings.
    if (index == 0)
        return Post(driver.GetImgModePath(), driver.GetImgModeParams());
    if (driver.UsesDefaultParameters())
        return std::nullopt;
    if (index == 1 && driver.GetDescriptor().HasQualities(GetStreamId(), settings.codec))
        return Post(driver.GetJpegSetupPath(), "jpeg_quality=" + std::string(PickQuality(settings.quality, "9", "5", "0")));
    if (index == 2 && driver.GetDescriptor().HasRotations())
        return Post("/cgi-bin/set_camfunc", UpsideDown(settings));
    return std::nullopt;
}

CQVVideoPanasonicWVH264::CQVVideoPanasonicWVH264() : WithDevicePaths(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

void CQVVideoPanasonicWVH264::Exchange(SettingsArchive& archive)
{
    WithDevicePaths::Exchange(archive);
    // Runs after the base has read the port. Only port 80 from a tree that is not XML is replaced;
    // a port such as 8554 stays, and saving changes nothing.
    if (archive.IsLoading() && !archive.IsXml() && GetPort() == kHttpPort)
        SetPort(kRtspPort);
}

std::string CQVVideoPanasonicWVH264::GetRtspUrl()
{
    std::string path = GetPaths().GetH264MediaPath();
    if (GetStreamId() != 0)
        path += "/ch_" + FormatInt32(GetStreamId());
    return path;
}

std::optional<TDeviceRequest> CQVVideoPanasonicWVH264::GetConfigRequest(int index)
{
    const CQVPeriphPanasonicWV& driver = GetPaths();
    const TVideoSettings& settings = GetSettings();
    if (index == 0)
        return Post(driver.GetImgModePath(), driver.GetImgModeParams());
    if (index == 1)
    {
        // These two switches are sent even with default parameters; size, rate and quality join
        // them only when the device's own settings apply.
        std::string body = "h264_transmit=1&h264_rtsp_mode=1";
        if (!driver.UsesDefaultParameters())
            body += "&h264_resolution=" + Width(settings) +
                    "&f_priority=1&nr_framerate=" + FormatInt32(PickH264Rate(settings.frameRate)) +
                    "&h264_quality=" + std::string(PickQuality(settings.quality, "low", "normal", "fine"));
        return Post(driver.GetH264SetupPath(), body);
    }
    if (index == 2 && !driver.UsesDefaultParameters() && driver.GetDescriptor().HasRotations())
        return Post("/cgi-bin/set_camfunc", UpsideDown(settings));
    return std::nullopt;
}
