#include "Network/Protocols/RTP/Server/QVSockRTSP.h"

#include "Network/Protocols/HTTP/HTTPAuthentication.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "Network/Protocols/RTP/Server/QVRTSPServer.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Random.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr size_t kNonceLength = 24;
constexpr size_t kBase64GroupSize = 4;

} // namespace

std::optional<CQVSockRTSP::Request> CQVSockRTSP::Request::Parse(std::string_view text)
{
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    const size_t version = line.find(" RTSP/1.0");
    if (version == std::string_view::npos)
        return std::nullopt;
    const std::string_view start = line.substr(0, version);
    return Request{.text = text, .method = start.substr(0, start.find(' ')), .url = ValueAfter(start, " ")};
}

std::string_view CQVSockRTSP::Request::GetHeader(std::string_view name) const
{
    return ValueAfter(text, std::string(name) + ": ");
}

CQVSockRTSP::CQVSockRTSP(std::shared_ptr<CQVRTSPWrapper> source, CQVFlowStat& serverFlow, CQVThread& serverThread)
    : m_source(std::move(source)), m_serverFlow(serverFlow), m_serverThread(serverThread),
      m_pairingTimeout(CQVRTSPServer::kTunnelPairingMs)
{
}

void CQVSockRTSP::Close()
{
    m_thread.Stop();
    m_streams.clear();
    TransferFlowStat(m_serverFlow);
    TransferTunnelFlowStat();
    for (CQVSocket* half : {m_get.get(), m_post.get()})
        if (half)
            half->Close();
    CQVSocket::Close();
}

void CQVSockRTSP::TransferTunnelFlowStat()
{
    for (CQVSocket* half : {m_get.get(), m_post.get()})
        if (half)
            half->TransferFlowStat(m_serverFlow);
}

void CQVSockRTSP::OnAttached()
{
    m_peerAddress = GetInfos().address;
    QV_INFO(kRtspServerLog, "connection from %s", m_peerAddress.c_str());
    StartThread();
}

void CQVSockRTSP::AttachTunnel(Half half, std::unique_ptr<CQVSocket>& connection)
{
    std::unique_ptr<CQVSocket>& place = half == Half::Get ? m_get : m_post;
    if (place)
        return;
    place = std::move(connection);
    m_peerAddress = place->GetInfos().address;
    m_tunnelGroup = AddressGroup(m_peerAddress);
    if (half == Half::Get)
        m_get->SendText("HTTP/1.0 200 OK\r\n" + HeaderLine("Content-Type", kTunnelContentType) + BuildDateLine() + "\r\n");
    QV_INFO(kRtspServerLog, "connection from http %s", m_peerAddress.c_str());
    if (m_get && m_post)
        StartThread();
}

CQVAdmission::TSeat CQVSockRTSP::GetTunnelSeat() const
{
    const auto lastTrafficMs = [](const std::unique_ptr<CQVSocket>& half) { return half ? half->GetLastTrafficMs() : 0; };
    return {.group = m_tunnelGroup,
            .quietSinceMs = std::max(lastTrafficMs(m_get), lastTrafficMs(m_post)),
            .proven = m_post && m_post->IsLoggedIn()};
}

bool CQVSockRTSP::HasTunnelEnded() const
{
    const auto isLost = [](const std::unique_ptr<CQVSocket>& half) { return half && !half->IsConnected(); };
    return isLost(m_get) || isLost(m_post) || (!(m_get && m_post) && m_pairingTimeout.IsExpired());
}

// "Tue 5 Dec 2026 00:34:34 GMT"
std::string CQVSockRTSP::BuildDateLine()
{
    const std::string httpDate = FormatDateTime(GetCurrentFileTime(), kDateHttp, kInUtc);
    return HeaderLine("Date", ReplaceAll(ReplaceAll(httpDate, ", 0", " "), ",", ""));
}

void CQVSockRTSP::StartThread()
{
    NameWakeSources();
    if (!m_thread.Start())
        End();
}

bool CQVSockRTSP::SessionStep()
{
    const bool lost = !GetReading().IsConnected() || !GetWriting().IsConnected();
    const bool served = ServeRequest();
    if (lost && !served)
        End();
    return !m_thread.IsStopRequested() && (SendFrames() || served);
}

void CQVSockRTSP::End()
{
    m_thread.RequestStop();
    GetReading().Interrupt();
    GetWriting().Interrupt();
    m_serverThread.Wake();
}

bool CQVSockRTSP::ServeRequest()
{
    // The input is filled only once it is used up, so that a client that floods us is held back by its own connection.
    std::optional<std::string_view> text = m_input.TakeHeader();
    if (!text && FillInput())
        text = m_input.TakeHeader();
    if (!text)
    {
        // The first header must be whole within the deadline of the connection, whether nothing or part of it came; each later
        // one within as long from its first byte, so that a client may stay quiet between its requests.
        if (m_input.HasPartialHeader())
            GetReading().RequireAdmission();
        if (m_input.HasEndlessHeader())
            End();
        return false;
    }
    GetReading().SetAdmitted();

    LogMessage(kRtspServerLog, "read", "rtsp command", *text);
    if (const std::optional<Request> request = Request::Parse(*text))
        Dispatch(*request);
    return true;
}

bool CQVSockRTSP::FillInput()
{
    if (!m_post)
        return m_input.Fill(*this);
    CQVBuffer text;
    if (!m_post->AppendAvailable(text))
        return false;
    std::ranges::copy_if(text.GetText(), std::back_inserter(m_undecoded), [](char c) { return !Contains(kWhiteSpace, {&c, 1}); });
    if (DecodeTunnelInput())
        return true;
    End();
    return false;
}

// Every message of the client is coded by itself, so padding may end any group.
bool CQVSockRTSP::DecodeTunnelInput()
{
    std::string_view groups(m_undecoded.data(), m_undecoded.size() / kBase64GroupSize * kBase64GroupSize);
    const size_t wholeSize = groups.size();
    while (!groups.empty())
    {
        const size_t last = std::min(groups.find('='), groups.size() - 1);
        const std::string_view run = groups.substr(0, (last / kBase64GroupSize + 1) * kBase64GroupSize);
        const std::optional<CQVBuffer> bytes = Base64Decode(run);
        if (!bytes)
            return false;
        m_input.Append(*bytes);
        groups.remove_prefix(run.size());
    }
    m_undecoded.erase(0, wholeSize);
    return true;
}

void CQVSockRTSP::Dispatch(const Request& request)
{
    using Handler = std::pair<std::string_view, void (CQVSockRTSP::*)(const Request&)>;
    static constexpr std::array kHandlers{
        Handler{"DESCRIBE", &CQVSockRTSP::HandleDescribe}, Handler{"SETUP", &CQVSockRTSP::HandleSetup},
        Handler{"PLAY", &CQVSockRTSP::HandlePlay},         Handler{"PAUSE", &CQVSockRTSP::HandlePause},
        Handler{"TEARDOWN", &CQVSockRTSP::HandleTeardown}, Handler{"GET_PARAMETER", &CQVSockRTSP::HandleGetParameter},
    };

    m_sequence = request.GetHeader("CSeq");
    const auto* handler = std::ranges::find(kHandlers, request.method, &Handler::first);
    if (request.method == "OPTIONS")
        SendResponse(Status::Ok, HeaderLine("Public", "OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN"));
    else if (handler == kHandlers.end() || !m_source->AcceptsURL(request.url))
        Refuse(Status::BadRequest);
    else if (CheckAuthorization(request))
    {
        (this->*handler->second)(request);
        NameWakeSources();
    }
}

// With no body it asks for nothing, and is the keep-alive of many players (RFC 2326, 10.8). One that asks for parameters is
// refused as any other unknown request.
void CQVSockRTSP::HandleGetParameter(const Request& request)
{
    if (GetBodyLength(request.text) != 0)
        return Refuse(Status::BadRequest);
    if (request.GetHeader("Session").empty())
        return SendResponse(Status::Ok, BuildDateLine());
    if (const std::optional<std::string> sessionLine = FindSessionLine(request))
        SendResponse(Status::Ok, BuildDateLine() + *sessionLine);
}

// A right password without the right to view is refused as a wrong one is, but it is no guess: it spends no budget. The
// password that this session has proven already costs no wait either, so that a viewer's every request is not held back.
bool CQVSockRTSP::CheckAuthorization(const Request& request)
{
    const std::optional<bool> proven = Authenticate(request);
    const bool known = proven == true && !m_user.empty() && m_user == m_attemptedUser && m_password == m_attemptedPassword;
    if (proven && !known && !GetWriting().WaitForLoginTurn("rtsp", m_attemptedUser, *proven))
    {
        End();
        return false;
    }
    if (proven == true && m_source->MayView(request.url, m_attemptedUser))
    {
        m_user = m_attemptedUser;
        m_password = m_attemptedPassword;
        GetWriting().SetUser(m_user);
        GetReading().SetLoggedIn(true);
        GetWriting().SetLoggedIn(true);
        return true;
    }
    m_nonce = RandomString(kNonceLength);
    const std::string realm = GetAgentName();
    SendResponse(Status::Unauthorized, BuildBasicChallenge(realm) + BuildDigestChallenge(realm, m_nonce) + BuildDateLine());
    return false;
}

std::optional<bool> CQVSockRTSP::Authenticate(const Request& request)
{
    m_attemptedPassword.clear();
    const std::string_view authorization = request.GetHeader("Authorization");
    if (const std::optional<BasicCredentials> basic = ParseBasicCredentials(authorization))
    {
        m_attemptedUser = basic->user;
        if (!m_source->Authenticate(request.url, basic->user, basic->password))
            return false;
        m_attemptedPassword = basic->password;
        return true;
    }

    // Until a nonce has been issued on this connection, no Digest answer can be fresh. A stale one is no guess.
    const std::optional<DigestCredentials> digest = ParseDigestCredentials(authorization);
    if (!digest)
        return std::nullopt;
    m_attemptedUser = digest->user;
    if (m_nonce.empty() || digest->nonce != m_nonce)
        return std::nullopt;
    // What the response signs must be this server and this request, or a line made for another could be replayed here.
    if (digest->realm != GetAgentName() || !IsRequestUri(digest->uri, request.url))
        return false;
    const std::optional<std::string> password = m_source->GetPasswordForDigest(request.url, digest->user);
    if (!password || !digest->Proves(request.method, *password))
        return false;
    m_attemptedPassword = *password;
    return true;
}

// The request's URL itself, or its path for a request that names the server: RFC 2617's digest-uri.
bool CQVSockRTSP::IsRequestUri(std::string_view uri, std::string_view url)
{
    if (uri == url)
        return true;
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return false;
    const size_t path = url.find('/', scheme + 3);
    return path != std::string_view::npos && uri == url.substr(path);
}

void CQVSockRTSP::SendResponse(Status status, std::string_view headers, std::string_view body)
{
    static const std::map<Status, const char*> kReasons{
        {Status::Ok, "OK"},
        {Status::BadRequest, "Bad Request"},
        {Status::Unauthorized, "Unauthorized"},
        {Status::NotFound, "Not Found"},
        {Status::NotAcceptable, "Not Acceptable"},
        {Status::SessionNotFound, "Session Not Found"},
        {Status::UnsupportedTransport, "Unsupported transport"},
    };

    std::string response = Format("RTSP/1.0 %d %s\r\n", static_cast<int>(status), kReasons.at(status));
    response.append(HeaderLine("CSeq", m_sequence)).append(headers).append("\r\n").append(body);
    GetWriting().SendText(response);
    LogMessage(kRtspServerLog, "send", "rtsp response", response);
}

void CQVSockRTSP::Refuse(Status status)
{
    SendResponse(status);
    End();
}
