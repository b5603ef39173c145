#include "Periphs/Drivers/ONVIF/QVVideoONVIF.h"

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "System/Log.h"
#include "System/Text/QVUri.h"

namespace
{

constexpr uint32_t kSetUpWindowMs = 30'000;
constexpr size_t kMaxEncoders = 32;
constexpr uint16_t kPortToLearn = 0;
constexpr uint16_t kRtspPort = 554;

OnvifEncoding FindEncoding(std::string_view codec, OnvifEncoding otherwise)
{
    if (codec == kCodecH264)
        return OnvifEncoding::H264;
    if (codec == kCodecMPEG4)
        return OnvifEncoding::Mpeg4;
    return codec == kCodecMJPEG ? OnvifEncoding::Jpeg : otherwise;
}

// The values of an encoder are not stored. After a load, one that is still 0 is unknown, and the camera would keep that 0.
bool IsFitToWrite(const TOnvifVideoEncoderConfiguration& encoder)
{
    const bool knowsGov = encoder.encoding == OnvifEncoding::Jpeg || encoder.govLength != 0;
    return encoder.present || (encoder.quality != 0 && encoder.frameRateLimit != 0 && encoder.encodingInterval != 0 &&
                               encoder.bitRateLimit != 0 && knowsGov);
}

// The fields that a set request writes; whatever else the record holds goes back as the camera gave it.
bool HoldsSameSettings(const TOnvifVideoEncoderConfiguration& a, const TOnvifVideoEncoderConfiguration& b)
{
    const auto written = [](const TOnvifVideoEncoderConfiguration& c) {
        return std::tie(c.token, c.encoding, c.resolution.width, c.resolution.height, c.quality, c.frameRateLimit,
                        c.encodingInterval, c.bitRateLimit, c.govLength, c.codecProfile);
    };
    return written(a) == written(b);
}

// The two well-known ports say more than the scheme: many cameras write "rtsp" for their tunnel.
RtspTransport ChooseAutomatically(const CQVUri& uri, const TOnvifCapabilities& capabilities)
{
    if (uri.port == CQVHTTPClient::kHttpPort || (uri.port != kRtspPort && (uri.scheme == "http" || uri.scheme == "https")))
        return RtspTransport::HttpTunnel;
    return capabilities.rtpRtspTcp || capabilities.rtpTcp ? RtspTransport::Interleaved : RtspTransport::Udp;
}

} // namespace

CQVVideoONVIF::CQVVideoONVIF(CQVPeriphONVIF& device) : CQVVideoRTSP(RtspTransport::Udp, true), m_device(device)
{
    SetPort(kPortToLearn);
}

bool CQVVideoONVIF::Connect()
{
    if (!CQVVideoRTSP::Connect())
        return false;
    SetPhase(Phase::Prelude);
    return true;
}

bool CQVVideoONVIF::Process()
{
    if (GetPhase() != Phase::Prelude)
        return CQVVideoRTSP::Process();
    if (SetUp())
        SetPhase(Phase::Start);
    else if (const TLinkFault& fault = m_client.GetFault(); fault.code == LinkFault::Unauthorized)
        Fail("onvif login refused", Retry::Backoff, fault);
    else
        Fail("no onvif stream address, check the address and the login", Retry::Backoff, fault);
    m_client.Disconnect();
    m_client.TransferFlowStat(GetFlowStat());
    return true;
}

bool CQVVideoONVIF::SetUp()
{
    m_setUpWindow.Start(kSetUpWindowMs);
    m_device.ConfigureClient(m_client);
    if (!m_client.OpenSession(m_capabilities, m_setUpWindow.GetRemaining()))
        return false;
    if (!m_device.UsesDefaultParameters() && !ConfigureEncoder())
        return false;

    std::string uri;
    if (!m_client.SendGetStreamUri(m_device.GetProfile(GetStreamId()).profile, ChooseOnvifTransport()) ||
        !m_client.Await([&] { return m_client.ReadGetStreamUri(uri); }, m_setUpWindow.GetRemaining()))
        return false;
    FollowUri(uri);
    return true;
}

// A camera that does not take the settings still streams, with its own: but not one that refuses the login.
bool CQVVideoONVIF::ConfigureEncoder()
{
    if (ReadEncoder())
        m_held = m_encoder;
    else if (m_client.GetFault().code == LinkFault::Unauthorized)
        return false;
    ChooseEncoding();
    ChooseRates();
    if (m_held && HoldsSameSettings(*m_held, m_encoder))
        return true;

    const bool taken = IsFitToWrite(m_encoder) && m_client.SendSetVideoEncoderConfiguration(m_encoder) &&
                       m_client.AwaitResponse(m_setUpWindow.GetRemaining());
    if (taken)
        m_held = m_encoder;
    else if (m_client.GetFault().code == LinkFault::Unauthorized)
        return false;
    else if (!m_refusalLogged && !IsStopRequested())
        QV_WARNING("stream", "stream %s keeps the camera's own encoder settings", GetLabel().c_str());
    m_refusalLogged = !taken;
    return true;
}

// True when the camera told what its encoder holds.
bool CQVVideoONVIF::ReadEncoder()
{
    const TOnvifVideoEncoderConfiguration& stored = m_device.GetProfile(GetStreamId()).profile.videoEncoder;
    if (m_encoder.token != stored.token)
    {
        m_encoder = stored;
        m_held.reset();
    }

    std::vector<TOnvifVideoEncoderConfiguration> encoders;
    const auto read = [&] { return m_client.ReadGetVideoEncoderConfigurations(encoders, kMaxEncoders); };
    if (!m_client.SendGetVideoEncoderConfigurations() || !m_client.Await(read, m_setUpWindow.GetRemaining()))
        return false;
    const auto found = std::ranges::find(encoders, stored.token, &TOnvifConfiguration::token);
    if (found == encoders.end())
        return false;
    m_encoder = *found;
    return true;
}

void CQVVideoONVIF::ChooseEncoding()
{
    const TVideoSettings& settings = GetSettings();
    const OnvifEncoding encoding = FindEncoding(settings.codec, m_encoder.encoding);

    // The profiles of one codec mean nothing to the other.
    const bool needsProfile = encoding != m_encoder.encoding || m_encoder.codecProfile.empty();
    if (needsProfile && encoding == OnvifEncoding::H264)
        m_encoder.codecProfile = m_device.GetSupportedH264Profile(GetStreamId());
    if (needsProfile && encoding == OnvifEncoding::Mpeg4)
        m_encoder.codecProfile = m_device.GetSupportedMpeg4Profile(GetStreamId());
    m_encoder.encoding = encoding;

    if (m_device.GetDescriptor().HasResolutions(GetStreamIndex(), settings.codec))
    {
        const TResolution resolution = ParseResolution(settings.resolutionText);
        m_encoder.resolution = {resolution.width, resolution.height};
    }
}

void CQVVideoONVIF::ChooseRates()
{
    const TVideoSettings& settings = GetSettings();
    const CQVPeriphDescriptor& offers = m_device.GetDescriptor();
    const int index = GetStreamIndex();
    const int number = GetStreamId();
    const auto set = [](int32_t& field, bool offered, int32_t value) {
        if (offered && value != 0)
            field = value;
    };
    set(m_encoder.quality, offers.HasQualities(index, settings.codec), m_device.GetQualityForLevel(number, settings.quality));
    set(m_encoder.frameRateLimit, offers.HasFrameRates(index, settings.codec),
        m_device.ClampFrameRate(number, settings.frameRate));
    set(m_encoder.encodingInterval, true, m_device.GetEncodingInterval(number));
    set(m_encoder.bitRateLimit, offers.HasMaxBitRates(index, settings.codec), m_device.ClampBitRate(number, settings.maxBitRate));
    set(m_encoder.govLength, offers.HasGov(index, settings.codec), m_device.ClampGovLength(number, settings.gov));
}

OnvifTransport CQVVideoONVIF::ChooseOnvifTransport() const
{
    const RtspTransport choice = m_device.GetRtspConnection(GetStreamIndex());
    const bool automatic = choice == kAutomaticTransport;
    if (choice == RtspTransport::HttpTunnel || (automatic && m_capabilities.rtpRtspTcp))
        return OnvifTransport::Http;
    if (choice == RtspTransport::Interleaved || (automatic && m_capabilities.rtpTcp))
        return OnvifTransport::Rtsp;
    return choice == RtspTransport::Udp || automatic ? OnvifTransport::Udp : OnvifTransport::Unspecified;
}

// Behind a router the camera's idea of its host is wrong, and of its port may be: the operator's port holds.
void CQVVideoONVIF::FollowUri(std::string_view text)
{
    const CQVUri uri(text);
    m_path = uri.path;

    RtspTransport transport = m_device.GetRtspConnection(GetStreamIndex());
    if (transport == kAutomaticTransport)
        transport = ChooseAutomatically(uri, m_capabilities);
    else if (transport != RtspTransport::Interleaved && transport != RtspTransport::HttpTunnel)
        transport = RtspTransport::Udp;
    GetRtspClient().SetTransport(transport);
    GetRtspClient().SetSecure(m_device.IsSSL() || uri.scheme == "https");

    if (GetPort() != kPortToLearn)
        return;
    SetPort(uri.port != 0 ? uri.port : kRtspPort);
    m_device.SetVideoPort(GetStreamIndex(), GetPort());
}
