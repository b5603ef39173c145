#include "Periphs/DeviceHttp.h"

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Periphs/QVPeriphBasic.h"

namespace
{

constexpr uint32_t kBlindPauseMs = 200;

// A first challenge, and one more for a nonce that went stale. A device that calls every nonce stale gets no further answer.
constexpr int kMaxChallenges = 2;

} // namespace

bool IsSuccessReply(const CQVBuffer& reply)
{
    return CQVHTTPClient::GetStatusCode(reply) / 100 == 2;
}

bool IsHopelessConfigReply(const CQVBuffer& received)
{
    const std::string_view text = received.GetText();
    const std::optional<size_t> headerEnd = FindHeaderEnd(text);
    if (!headerEnd)
        return text.size() > kLongestReplyHeader;
    if (*headerEnd > kLongestReplyHeader)
        return true;
    const std::string_view announced = FindHeaderValue(text.substr(0, *headerEnd), "Content-Length");
    if (announced.empty())
        return text.size() - *headerEnd > kLongestConfigReply;
    const std::optional<size_t> length = ParseContentLength(announced);
    return !length || *length > kLongestConfigReply;
}

std::optional<std::string> GetDecodedReply(const CQVBuffer& reply)
{
    const std::string_view text = reply.GetText();
    const std::optional<size_t> headerEnd = FindHeaderEnd(text);
    std::optional<std::string> body = GetMessageBody(text);
    if (!headerEnd || !body)
        return std::nullopt;
    return std::string(text.substr(0, *headerEnd)) + *body;
}

void DeviceHttpClient::Configure(const CQVPeriphBasic& device)
{
    m_device = &device;
    m_challenges = 0;
    SetSecure(device.IsSSL());
    SetAuthentication(device.IsPasswordRequired() ? AuthScheme::Basic : AuthScheme::None, device.GetUser(), device.GetPassword());
    SetUseProxy(device.IsProxyUsed());
    SetTargetHost(device.GetProxyRequest());
}

bool DeviceHttpClient::ConnectToDevice()
{
    return ConnectToDevice(m_device->GetPort());
}

bool DeviceHttpClient::ConnectToDevice(uint16_t port)
{
    return Connect(m_device->GetAddress(), port, kConnectTimeoutMs);
}

bool DeviceHttpClient::SendDeviceRequest(const TDeviceRequest& request)
{
    if (request.method == HttpMethod::Get)
        return SendGet(request.path + request.body);
    return SendHeader(request.method, request.path, request.contentType, request.body.size()) && SendText(request.body);
}

bool DeviceHttpClient::WaitHttpReply(CQVBuffer& reply)
{
    reply.Clear();
    return WaitResponse(reply, kReplyTimeoutMs);
}

bool DeviceHttpClient::SendHeader(HttpMethod method, std::string_view path, std::string_view contentType, size_t contentLength)
{
    switch (method)
    {
    case HttpMethod::Post: return SendPost(path, contentType, contentLength);
    case HttpMethod::Put: return SendPut(path, contentType, contentLength);
    case HttpMethod::Get: break;
    }
    return SendGet(path);
}

bool DeviceHttpClient::AcceptChallenge(const CQVBuffer& reply)
{
    if (!ShouldRetryAuthentication(reply) || ++m_challenges > kMaxChallenges)
    {
        m_challenges = 0;
        return false;
    }
    const AuthScheme scheme = FindDigestChallenge(reply.GetText()) ? AuthScheme::Digest : AuthScheme::Basic;
    SetAuthentication(scheme, m_device->GetUser(), m_device->GetPassword());
    ParseAuthenticationChallenge(reply);
    return true;
}

void ConfigRequestSeries::Start(bool readReplies)
{
    m_readReplies = readReplies;
    m_awaitsReply = false;
    m_index = 0;
}

ConfigRequestSeries::Progress ConfigRequestSeries::Step()
{
    return m_readReplies ? SendInTurn() : SendAllBlind();
}

ConfigRequestSeries::Progress ConfigRequestSeries::SendAllBlind()
{
    while (const std::optional<TDeviceRequest> request = m_source(m_index++))
    {
        if (m_client.ConnectToDevice())
        {
            m_client.SendDeviceRequest(*request);
            CQVThread::Sleep(kBlindPauseMs);
            m_client.Disconnect();
        }
        if (CQVThread::IsCurrentStopRequested())
            return Progress::Failed;
    }
    return Progress::Done;
}

ConfigRequestSeries::Progress ConfigRequestSeries::SendInTurn()
{
    if (m_awaitsReply)
    {
        const bool ended = m_client.HasError(); // asked first, or the last bytes could slip in between
        if (!m_client.ReadResponse(m_reply))
            return ended || IsHopelessConfigReply(m_reply) ? Progress::Failed : Progress::Waiting;
        m_client.Disconnect();
        if (!m_client.AcceptChallenge(m_reply) && !m_judge(m_index++, m_reply))
            return Progress::Failed;
    }

    const std::optional<TDeviceRequest> request = m_source(m_index);
    if (!request)
        return Progress::Done;
    if (!m_client.ConnectToDevice())
        return Progress::Failed;
    m_client.SendDeviceRequest(*request);
    m_reply.Clear();
    m_awaitsReply = true;
    return Progress::Waiting;
}
