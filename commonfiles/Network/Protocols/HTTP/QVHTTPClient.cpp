/*
 * Sends requests over one socket and cuts complete messages out of the bytes that wait there.
 * Connect and Reconnect open the socket and then run PrepareConnection, where a derived class can
 * add its TLS handshake. The Send methods for GET, POST, PUT and DELETE meet in SendRequest, which
 * adds the Host and authorization lines. On the way back, Peek copies the waiting bytes without
 * removing them, a measuring step decides whether a whole message is there, and only then does
 * Take remove it. The Wait methods repeat such a read until it succeeds or there is no point in
 * going on.
 */
#include "Network/Protocols/HTTP/QVHTTPClient.h"

#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr size_t npos = std::string_view::npos;
// Reconnect takes no time-out from its caller and uses this one for both the socket and
// PrepareConnection.
constexpr uint32_t kReconnectTimeoutMs = 5000;
// The longest sleep inside WaitFor, and so roughly how late it notices a stop request or a lost
// connection.
constexpr uint32_t kWaitSliceMs = 100;
constexpr int kUnauthorized = 401;
// The CR LF that closes a chunk's data, which the chunk's own size does not count.
constexpr size_t kLineEndSize = 2;

void Dump(std::string_view message)
{
    QV_DEBUG("http", "%s", MaskSecrets(message).c_str());
}

// A line end in a path or a name would let it write header lines, or requests, of its own.
std::string EscapeLineEnds(std::string_view text)
{
    return ReplaceAll(ReplaceAll(text, "\r", "%0D"), "\n", "%0A");
}

std::string BuildBodyHeaders(std::string_view contentType, size_t contentLength, std::string_view extraHeaders)
{
    std::string headers = "Cache-Control: no-cache\r\n";
    if (!contentType.empty())
        headers += "Content-Type: " + EscapeLineEnds(contentType) + "\r\n";
    if (contentLength != 0)
        headers += "Content-Length: " + FormatUInt64(contentLength) + "\r\n";
    // The extra lines go in unchanged, so each must bring its own CR LF, or the next header would
    // run into it.
    return headers.append(extraHeaders);
}

// How much of the waiting bytes is the response; nothing while it is incomplete, and for ever when it is malformed.
std::optional<size_t> MeasureResponse(std::string_view waiting, bool connectionEnded)
{
    const auto headerEnd = FindHeaderEnd(waiting);
    if (!headerEnd)
        return std::nullopt;
    const std::string_view header = waiting.substr(0, *headerEnd);
    const std::string_view body = waiting.substr(*headerEnd);
    const auto everythingIf = [&](bool complete) { return complete ? std::optional(waiting.size()) : std::nullopt; };

    // With a header of 120 bytes and an announced length of 50, the answer is 170 once that much
    // is waiting. Bytes beyond it belong to the next response and stay in the socket.
    if (const std::string_view announced = FindHeaderValue(header, "Content-Length"); !announced.empty())
    {
        const auto length = ParseContentLength(announced);
        return length && *length <= body.size() ? std::optional(header.size() + *length) : std::nullopt;
    }
    // The chunks are only walked here, not decoded; GetBody decodes them later from the complete
    // response.
    if (FindHeaderValue(header, "Transfer-Encoding") == "chunked")
        return everythingIf(ForEachChunk(body, [](std::string_view) {}));
    // With no length, no chunks and no content type, no body is expected, so whatever is waiting
    // counts as the response.
    if (FindHeaderValue(header, "Content-Type").empty())
        return waiting.size();
    // Some cameras name the boundary only in the stream itself.
    if (Contains(waiting, "boundary"))
        return header.size();
    // A body of unannounced length ends where the connection ends, so until then the answer is
    // nothing.
    return everythingIf(connectionEnded);
}

} // namespace

CQVHTTPClient::~CQVHTTPClient()
{
    Disconnect();
}

bool CQVHTTPClient::Connect(std::string_view host, uint16_t port, uint32_t timeoutMs)
{
    // A caller that wants another host has to call Disconnect first.
    if (m_connected)
        return true;
    // Kept even when the attempt fails, because Reconnect, the Host line and the log read them
    // later.
    m_host = host;
    m_port = port;
    QV_INFO("http", "connect to %s:%d", m_host.c_str(), m_port);
    if (OpenSocket(timeoutMs))
        return FinishConnecting(timeoutMs);
    QV_INFO("http", "failed to connect to %s:%d", m_host.c_str(), m_port);
    Disconnect();
    return false;
}

bool CQVHTTPClient::Reconnect()
{
    // A live socket is left alone, so this can be called before any request at little cost.
    if (m_socket->IsConnected())
        return m_connected;
    m_socket->Close();
    m_connected = false;
    QV_INFO("http", "reconnect to %s:%d", m_host.c_str(), m_port);
    if (OpenSocket(kReconnectTimeoutMs))
        return FinishConnecting(kReconnectTimeoutMs);
    m_socket->Close();
    QV_INFO("http", "failed to reconnect to %s:%d", m_host.c_str(), m_port);
    return false;
}

bool CQVHTTPClient::OpenSocket(uint32_t timeoutMs)
{
    // What was peeked belongs to the former connection; carried over, it would be counted against
    // the bytes of the new one.
    m_peek.Forget();
    return m_socket->Create() && m_socket->Connect(m_port, m_host, timeoutMs);
}

bool CQVHTTPClient::FinishConnecting(uint32_t timeoutMs)
{
    // The caller's full time-out is handed on again here, so with 5000 ms the socket and the
    // handshake may each use that long. If the preparation fails, the open socket is closed as
    // well, so m_connected is never true for a half-prepared connection.
    m_connected = PrepareConnection(timeoutMs);
    if (!m_connected)
        Disconnect();
    return m_connected;
}

void CQVHTTPClient::Disconnect()
{
    if (m_port != 0)
        QV_INFO("http", "disconnect from %s:%d", m_host.c_str(), m_port);
    // Host, port and credentials survive this, so that Reconnect or a repeated request can use
    // them.
    m_socket->Close();
    m_connected = false;
}

void CQVHTTPClient::SetAuthentication(AuthScheme scheme, std::string_view user, std::string_view password)
{
    m_scheme = scheme;
    m_user = scheme == AuthScheme::None ? "" : user;
    m_password = scheme == AuthScheme::None ? "" : password;
    // The old challenge goes with the old credentials. ParseAuthenticationChallenge therefore has
    // to come after SetAuthentication, or the challenge it stored would be lost here.
    m_digest = {};
}

// Answers a complete header line, or nothing without a scheme. Digest signs the method and the
// URI, so both must be the very texts that stand in the request line.
std::string CQVHTTPClient::BuildAuthorization(std::string_view method, std::string_view uri)
{
    switch (m_scheme)
    {
    case AuthScheme::Basic: return BuildBasicAuthorization(m_user, m_password);
    case AuthScheme::Digest: return m_digest.BuildAuthorization(method, uri, m_user, m_password);
    case AuthScheme::None: break;
    }
    return {};
}

// Holds only if another attempt could end differently: Digest is offered and was not used yet, or
// its nonce was merely stale, or Basic is offered and nothing was tried. A 401 to a Digest answer
// with a fresh nonce means wrong credentials, and false keeps the owner from asking in a loop.
bool CQVHTTPClient::ShouldRetryAuthentication(const CQVBuffer& response) const
{
    if (GetStatusCode(response) != kUnauthorized)
        return false;
    const auto digest = FindDigestChallenge(response.GetText());
    return (digest && (m_scheme != AuthScheme::Digest || digest->stale)) ||
           (m_scheme == AuthScheme::None && OffersBasic(response.GetText()));
}

void CQVHTTPClient::ParseAuthenticationChallenge(const CQVBuffer& response)
{
    // A response other than a 401, or one without a Digest challenge, leaves the stored challenge
    // as it was.
    if (auto challenge = FindDigestChallenge(response.GetText()); challenge && GetStatusCode(response) == kUnauthorized)
        m_digest.SetChallenge(std::move(*challenge));
}

bool CQVHTTPClient::SendGet(std::string_view path, std::string_view extraHeaders)
{
    return SendRequest("GET", path, extraHeaders);
}

bool CQVHTTPClient::SendDelete(std::string_view path, std::string_view extraHeaders)
{
    return SendRequest("DELETE", path, extraHeaders);
}

bool CQVHTTPClient::SendPost(std::string_view path, std::string_view contentType, size_t contentLength,
                             std::string_view extraHeaders)
{
    return SendRequest("POST", path, BuildBodyHeaders(contentType, contentLength, extraHeaders));
}

bool CQVHTTPClient::SendPut(std::string_view path, std::string_view contentType, size_t contentLength,
                            std::string_view extraHeaders)
{
    return SendRequest("PUT", path, BuildBodyHeaders(contentType, contentLength, extraHeaders));
}

bool CQVHTTPClient::SendRequest(std::string_view method, std::string_view path, std::string_view headers)
{
    const std::string host = EscapeLineEnds(m_useProxy ? m_targetHost : m_host);
    // A proxy needs the absolute form to know where to forward the request. The same text is
    // signed below, so the signature fits in both cases.
    const std::string uri = (m_useProxy ? "http://" + host : "") + EscapeLineEnds(path);

    std::string request = std::string(method) + " " + uri + " HTTP/1.1\r\nHost: " + host;
    // Port 80 is implied by HTTP and left out; a device on port 8080 is addressed as "Host:
    // name:8080".
    if (m_port != kHttpPort)
        request += ":" + FormatUInt16(m_port);
    request += "\r\nKeep-Alive: 300\r\nConnection: keep-alive\r\n";
    // The order matters: the last CR LF makes the blank line that ends the header, so nothing may
    // be appended after it.
    request.append(headers).append(BuildAuthorization(method, uri)).append("\r\n");

    QV_INFO("http", "send http %s", MakeLowerLatin1(method).c_str());
    return SendText(request);
}

// An empty body is whole once its header has gone, even if the peer has answered and closed before it is "sent".
bool CQVHTTPClient::SendText(std::string_view text)
{
    if (text.empty())
        return true;
    Dump(text);
    return m_socket->SendText(text);
}

// Every reader of a response starts here, so none of them ever sees an interim answer.
void CQVHTTPClient::Peek(CQVBuffer& buffer, bool* progress)
{
    if (m_peek.Refresh(*m_socket, buffer) && progress)
        *progress = true;
    // A server may send an interim answer such as "100 Continue" ahead of the real one. It is
    // taken out of the socket, and the buffer is emptied and filled again, so that it starts with
    // the final response or is empty.
    if (const size_t interim = MeasureInterimResponses(buffer.GetText()))
    {
        QV_INFO("http", "interim http response skipped");
        Dump(buffer.GetText().substr(0, interim));
        m_peek.Take(*m_socket, buffer, interim);
        buffer.Clear();
        m_peek.Refresh(*m_socket, buffer);
    }
}

bool CQVHTTPClient::ReadResponse(CQVBuffer& buffer, bool* progress)
{
    // Asked before the peek, or the last bytes could slip in between the two.
    const bool connectionEnded = m_socket->HasError();
    Peek(buffer, progress);
    const auto length = MeasureResponse(buffer.GetText(), connectionEnded);
    if (!length)
        return false;
    // Removes just this message from the socket and leaves it alone in the buffer; a following
    // response stays for the next call.
    m_peek.Take(*m_socket, buffer, *length);
    QV_INFO("http", "read http response");
    Dump(buffer.GetText());
    return true;
}

// The body stays in the socket, for ReadChunk, Read or AppendAvailable to fetch piece by piece.
bool CQVHTTPClient::ReadHeader(CQVBuffer& buffer, bool* progress)
{
    Peek(buffer, progress);
    const auto length = FindHeaderEnd(buffer.GetText());
    if (!length)
        return false;
    m_peek.Take(*m_socket, buffer, *length);
    QV_INFO("http", "read http response header");
    Dump(buffer.GetText());
    return true;
}

bool CQVHTTPClient::ReadChunk(CQVBuffer& buffer, bool* progress)
{
    Peek(buffer, progress);
    const ChunkHead head = ParseChunkHead(buffer.GetText());
    // For "1A" and its CR LF the data starts at 4 and is 26 bytes long, so the whole chunk takes 4
    // + 26 + 2 = 32 bytes.
    const size_t length = head.dataStart + head.dataSize + kLineEndSize;
    if (head.kind != ChunkHead::Kind::Valid || (head.dataSize > 0 && buffer.GetSize() < length))
        return false;
    m_peek.Take(*m_socket, buffer, length);
    QV_INFO("http", "read http chunk size=%zu", head.dataSize);
    Dump(buffer.GetText());
    return true;
}

bool CQVHTTPClient::WaitResponse(CQVBuffer& buffer, uint32_t timeoutMs)
{
    return WaitFor(&CQVHTTPClient::ReadResponse, buffer, timeoutMs);
}

bool CQVHTTPClient::WaitHeader(CQVBuffer& buffer, uint32_t timeoutMs)
{
    return WaitFor(&CQVHTTPClient::ReadHeader, buffer, timeoutMs);
}

bool CQVHTTPClient::WaitFor(Reader reader, CQVBuffer& buffer, uint32_t timeoutMs)
{
    const CQVTimeout timeout(timeoutMs);
    for (;;)
    {
        // Decided before the read, so that bytes which arrive just before the connection ends or
        // the time runs out still get one look. The reader thus runs at least once.
        const bool lastLook = !m_socket->IsConnected() || timeout.IsExpired() || CQVThread::IsCurrentStopRequested();
        if ((this->*reader)(buffer, nullptr))
            return true;
        if (lastLook)
            return false;
        // The buffer already holds a copy of all that waits, so only one byte more than its size
        // is news. Waiting for fewer would return at once and spin.
        m_socket->WaitForData(buffer.GetSize() + 1, std::min(timeout.GetRemaining(), kWaitSliceMs));
    }
}

bool CQVHTTPClient::ReadAvailable(CQVBuffer& buffer)
{
    // The direct reads bypass the peek and change what waits in the socket, so its record of
    // copied bytes would no longer match. AppendAvailable and Read forget it for the same reason.
    m_peek.Forget();
    return GetAvailable() > 0 && m_socket->ReadAll(buffer);
}

bool CQVHTTPClient::AppendAvailable(CQVBuffer& buffer)
{
    m_peek.Forget();
    return m_socket->AppendAvailable(buffer);
}

bool CQVHTTPClient::Read(MutableByteSpan target, bool consume)
{
    m_peek.Forget();
    return m_socket->GetReadBuffer().ReadExact(target, consume);
}

int CQVHTTPClient::GetStatusCode(const CQVBuffer& response)
{
    // In "HTTP/1.1 404 Not Found" the code starts 9 characters after the "H"; HTTP/1.0 has the
    // same width.
    constexpr size_t kCodeOffset = std::string_view("HTTP/1.1 ").size();
    const size_t version = response.FindString("HTTP/");
    return version == npos ? -1 : ParseInt32(AsText(response.GetSpan(version + kCodeOffset, 3)));
}

std::string CQVHTTPClient::GetHeaderValue(const CQVBuffer& response, std::string_view name)
{
    // Nothing is answered until the header is complete, since a value cut off in the middle would
    // look like a valid one.
    return std::string(FindHeaderEnd(response.GetText()) ? FindHeaderValue(response.GetText(), name) : "");
}

std::string CQVHTTPClient::GetBody(const CQVBuffer& response)
{
    return GetMessageBody(response.GetText()).value_or("");
}

std::optional<CQVHTTPClient::TRedirection> CQVHTTPClient::GetRedirection(const CQVBuffer& response)
{
    const std::string location = GetHeaderValue(response, "Location");
    const size_t plainAt = location.find("http://");
    const size_t secureAt = location.find("https://");
    // Only a 3xx with an absolute location counts; a relative one gives nothing.
    if (GetStatusCode(response) / 100 != 3 || (plainAt == npos && secureAt == npos))
        return std::nullopt;

    // npos is the largest size_t, so the comparison also holds when only one of the two schemes
    // was found.
    const bool secure = secureAt < plainAt;
    const std::string rest = location.substr(location.find("//", std::min(plainAt, secureAt)) + 2);
    // For "host:8443/a/b" after the scheme, the authority is "host:8443", the port 8443 and the
    // path "/a/b". Without a slash the authority is the whole rest and the path stays empty;
    // without a colon the scheme's default port applies.
    const std::string authority = rest.substr(0, rest.find('/'));
    const size_t colon = authority.find(':');
    const uint16_t defaultPort = secure ? kHttpsPort : kHttpPort;
    return TRedirection{secure ? "https" : "http", authority.substr(0, colon),
                        colon == npos ? defaultPort : ParseUInt16(authority.substr(colon + 1)), rest.substr(authority.size())};
}
