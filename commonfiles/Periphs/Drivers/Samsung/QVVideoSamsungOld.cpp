#include "Periphs/Drivers/Samsung/QVVideoSamsungOld.h"

#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/VendorStream.h"
#include "System/Log.h"

namespace
{

constexpr std::string_view kMarker = "SDVR";
constexpr size_t kMessageHeaderSize = 12;
constexpr size_t kCredentialsSize = 16;

// An SDVR message: the marker, four fixed bytes, its class and code, a zero and a flag, then its payload.
struct TSdvrMessage
{
    uint8_t messageClass;
    uint8_t code;
    uint8_t flag;
};

constexpr TSdvrMessage kLogin{0x19, 0x71, 0x00};
constexpr TSdvrMessage kControl{0x18, 0x73, 0x01};
constexpr TSdvrMessage kFirstData{0x18, 0x11, 0x01};
constexpr TSdvrMessage kSecondData{0x18, 0x57, 0x01};
constexpr TSdvrMessage kKeepAlive{0x19, 0x7D, 0x01};
constexpr std::array<uint8_t, 4> kLoginPrefix{0x14, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 4> kKeepAlivePayload{0x04, 0x00, 0x00, 0x00};

CQVBuffer BuildMessage(const TSdvrMessage& message, ByteSpan payload = {})
{
    CQVBuffer bytes;
    bytes.AppendString(kMarker);
    for (const uint8_t byte : {uint8_t{0x00}, uint8_t{0x10}, uint8_t{0x0C}, uint8_t{0x00}, message.messageClass, message.code,
                               uint8_t{0x00}, message.flag})
        bytes.AppendUInt8(byte);
    bytes.Append(payload);
    return bytes;
}

bool Send(PacedConnection& connection, const CQVBuffer& message)
{
    return connection.GetSocket().SendBuffer(message);
}

std::string_view GetSizeParameter(std::string_view resolution)
{
    if (resolution == "352x288")
        return "&BASIC_VIDEO_SIZE=2";
    if (resolution == "704x288")
        return "&BASIC_VIDEO_SIZE=1";
    return "&BASIC_VIDEO_SIZE=0";
}

std::string_view GetQualityParameter(int32_t compression)
{
    switch (compression)
    {
    case 30: return "&BASIC_VIDEO_QUALITY=4";
    case 50: return "&BASIC_VIDEO_QUALITY=2";
    default: return "&BASIC_VIDEO_QUALITY=0";
    }
}

// The camera's steps; a slow rate gets one image a second from it.
std::string_view GetRateParameter(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    if (rate > static_cast<uint32_t>(kSlowFrameRateBase))
        return "&BASIC_VIDEO_FR_CH1=1";
    if (rate == 0)
        return "&BASIC_VIDEO_FR_CH1=25";
    constexpr std::array<std::pair<uint32_t, std::string_view>, 5> kSteps{{{1, "&BASIC_VIDEO_FR_CH1=1"},
                                                                           {5, "&BASIC_VIDEO_FR_CH1=5"},
                                                                           {10, "&BASIC_VIDEO_FR_CH1=10"},
                                                                           {15, "&BASIC_VIDEO_FR_CH1=15"},
                                                                           {20, "&BASIC_VIDEO_FR_CH1=20"}}};
    for (const auto& [highest, parameter] : kSteps)
        if (rate <= highest)
            return parameter;
    return "&BASIC_VIDEO_FR_CH1=30";
}

} // namespace

CQVVideoSamsungOld::CQVVideoSamsungOld() : m_control(GetThread()), m_data(GetThread())
{
    SetPort(kControlPort);
    m_received.SetSteps(0x20000, 0x4000);
    m_frame.SetSteps(0x100000, 0x4000);
}

std::string CQVVideoSamsungOld::BuildForm() const
{
    const TVideoSettings& settings = GetSettings();
    std::string form = "BASIC_VIDEO_FR_CH2=1&BASIC_VIDEO_FR_CH3=1&BASIC_VIDEO_FR_CH4=1&BASIC_CH_2=0&BASIC_CH_3=0&BASIC_CH_4=0"
                       "&BASIC_AUDIO_IN_2=0&BASIC_AUDIO_IN_3=0&BASIC_AUDIO_IN_4=0"
                       "&BASIC_CAMERA_MODEL=SAMSUNG&BASIC_CAMERA_MAC=00%3A00%3A00%3A00%3A00%3A00&BASIC_COMP=2&BASIC_VIDEO_TYPE=1";
    form.append(GetSizeParameter(settings.resolutionText))
        .append(GetQualityParameter(settings.quality))
        .append(GetRateParameter(settings.frameRate))
        .append("&BASIC_CH_1=1&BASIC_ACCESS_USER=10&BASIC_MIC_SEN=2&BASIC_RS485=2&BASIC_CAMERA_NAME_CH1=SNC550"
                "&BASIC_CAMERA_LOCATION=Location&BASIC_CAMERA_DESCRIPT=Description&BASIC_CAMERA_MEMO=Memo"
                "&BASIC_CAMERA_NAME=SNC-550&BASIC_CAMERA_NAME_CH2=Ch2&BASIC_CAMERA_NAME_CH3=Ch3&BASIC_CAMERA_NAME_CH4=Ch4"
                "&CamType=0&networkbandwidth=0");
    return form;
}

CQVBuffer CQVVideoSamsungOld::BuildLogin(std::string_view user, std::string_view password)
{
    CQVBuffer payload;
    payload.Append(kLoginPrefix);
    payload.AppendString(password);
    payload.AppendString(user);
    for (size_t given = password.size() + user.size(); given < kCredentialsSize; ++given)
        payload.AppendUInt8(0);
    return BuildMessage(kLogin, payload);
}

// Every opening posts the form again and starts the protocol afresh, with a splitter that keeps nothing of the last connection.
bool CQVVideoSamsungOld::Connect()
{
    if (!GetPeriph())
        return false;
    m_http.Configure(*GetPeriph());
    m_state = State::Form;
    m_formPause.Start(0);
    m_control.AllowAtOnce();
    m_data.AllowAtOnce();
    m_splitter.Reset();
    return true;
}

bool CQVVideoSamsungOld::Disconnect()
{
    if (m_http.IsConnected())
        m_http.Disconnect();
    m_control.Close();
    m_data.Close();
    return true;
}

bool CQVVideoSamsungOld::PostForm()
{
    if (!m_formPause.IsExpired())
    {
        GetThread().WakeWithin(m_formPause.GetRemaining());
        return false;
    }
    const std::string form = BuildForm();
    const bool posted = m_http.ConnectToDevice() &&
                        m_http.SendPost(GetFormPath(), "application/x-www-form-urlencoded", form.size()) && m_http.SendText(form);
    if (posted)
        CQVThread::Sleep(kFormPauseMs); // the camera's web interface takes its time before the protocol port follows it
    if (m_http.IsConnected())
        m_http.Disconnect();
    if (!posted)
    {
        m_formPause.Start(PacedConnection::kRetryPauseMs);
        GetThread().WakeWithin(PacedConnection::kRetryPauseMs);
    }
    return posted && !IsStopRequested();
}

bool CQVVideoSamsungOld::ConnectBoth()
{
    const std::string& host = GetPeriph()->GetAddress();
    if (!m_control.Connect(host, GetPort()))
        return false;
    if (m_data.Connect(host, static_cast<uint16_t>(GetPort() + 1)))
        return true;
    m_control.Close();
    return false;
}

void CQVVideoSamsungOld::ExpectReply()
{
    m_reply.Expect(kMarker, [](std::string_view gathered) { return gathered.size() >= kMessageHeaderSize; });
}

bool CQVVideoSamsungOld::Fail(std::string_view what)
{
    QV_WARNING("stream", "Samsung SDVR stream: %.*s; reconnecting", static_cast<int>(what.size()), what.data());
    EndConnection();
    return false;
}

// True once the reply on the control connection is whole and carries the marker; a refusal ends the attempt.
bool CQVVideoSamsungOld::Arrived(std::string_view refusal)
{
    const MarkedReply::Outcome outcome = m_reply.Read(m_control.GetSocket(), GetThread());
    if (outcome == MarkedReply::Outcome::Refused)
        Fail(refusal);
    return outcome == MarkedReply::Outcome::Found;
}

bool CQVVideoSamsungOld::Process()
{
    m_control.ReceiveWaiting();
    m_data.ReceiveWaiting();
    switch (m_state)
    {
    case State::Form:
        if (!PostForm())
            return false;
        m_state = State::Connecting;
        [[fallthrough]];
    case State::Connecting:
        if (!ConnectBoth())
            return false;
        SetConnected(true);
        RestartTimeout();
        if (!Send(m_control, BuildLogin(GetPeriph()->GetUser(), GetPeriph()->GetPassword())))
            return Fail("the login could not be sent");
        ExpectReply();
        m_state = State::AwaitLogin;
        return true;
    case State::AwaitLogin:
        if (!Arrived("the camera refused the login"))
            return false;
        if (!Send(m_control, BuildMessage(kControl)))
            return Fail("the control request could not be sent");
        ExpectReply();
        m_state = State::AwaitControl;
        return true;
    case State::AwaitControl:
        if (!Arrived("the camera refused the control request"))
            return false;
        if (!Send(m_data, BuildMessage(kFirstData)) || !Send(m_data, BuildMessage(kSecondData)))
            return Fail("the data requests could not be sent");
        m_frameCounter = 0;
        m_splitter.Reset();
        m_keepAlive.Start(kKeepAliveMs);
        m_state = State::Streaming;
        return true;
    case State::Streaming: return Stream();
    }
    return false;
}

// The keep-alive replies are read and dropped, so that they never fill the control connection's ring.
bool CQVVideoSamsungOld::Stream()
{
    CQVSocket& control = m_control.GetSocket();
    CQVSocket& data = m_data.GetSocket();
    control.ReadAll(m_received);
    const bool received = data.ReadAll(m_received);
    control.TransferFlowStat(GetFlowStat());
    data.TransferFlowStat(GetFlowStat());
    if (received)
    {
        RestartTimeout();
        (void)m_splitter.Decode(m_received);
        if (m_splitter.GetFrame(m_frame, m_frameCounter))
            PushJpeg(m_frame, CQVBubble::kNoTimestamp);
    }
    if (m_keepAlive.IsExpired())
    {
        if (!Send(m_control, BuildMessage(kKeepAlive, kKeepAlivePayload)))
            return Fail("the keep-alive could not be sent");
        m_keepAlive.Restart();
    }
    if (!received && (data.HasError() || control.HasError()))
        return Fail("the camera closed a connection");
    GetThread().WakeWithin(m_keepAlive.GetRemaining());
    return received;
}
