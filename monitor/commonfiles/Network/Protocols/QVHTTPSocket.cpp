/*
 * Moves one connection through its states: the thread calls Run, Run calls Advance, and Advance
 * takes the one step that the present state allows. A read step that lacks bytes asks to be woken
 * and returns false; one that finishes returns true to go straight on. A whole request ends in
 * Answer, where the verdict of the handlers picks the next state. The steps only set Closing or
 * Detached; Run acts on it and tells the server.
 */
#include "monitor/commonfiles/Network/Protocols/QVHTTPSocket.h"

#include "monitor/commonfiles/Network/Protocols/QVHTTP.h"
#include "monitor/commonfiles/Network/Protocols/QVHTTPServer.h"
#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/System/QVDateTime.h"
#include "monitor/commonfiles/Text/QVText.h"

#include "platform/File.h"

#include <charconv>

namespace Monitor
{
namespace
{

constexpr int kNonceLength = 24;
constexpr size_t kFilePieceSize = 64 << 10;

constexpr std::pair<std::string_view, HTTPMethod> kMethods[] = {
    {"OPTIONS", HTTPMethod::Options}, {"GET", HTTPMethod::Get}, {"HEAD", HTTPMethod::Head},
    {"POST", HTTPMethod::Post},       {"PUT", HTTPMethod::Put}, {"DELETE", HTTPMethod::Delete},
    {"CONNECT", HTTPMethod::Connect},
};

constexpr std::pair<int, const char*> kStatusTexts[] = {
    {200, "OK"},
    {202, "Accepted"},
    {204, "No Content"},
    {304, "Not Modified"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {408, "Request Time-out"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {503, "Service Unavailable"},
    {507, "Insufficient Storage"},
};

constexpr std::pair<std::string_view, const char*> kContentTypes[] = {
    {"htm", "text/html"}, {"html", "text/html"}, {"xml", "text/xml"},     {"css", "text/css"},
    {"csv", "text/csv"},  {"txt", "text/plain"}, {"ico", "image/x-icon"}, {"png", "image/png"},
    {"jpg", "image/jpg"}, {"jpeg", "image/jpg"}, {"gif", "image/gif"},    {"js", "application/javascript"},
};

// The key is kept out of deduction by std::type_identity_t, so Key comes from the table alone and
// the argument converts to it.
template <typename Key, typename Value, size_t N>
std::optional<Value> LookUp(const std::pair<Key, Value> (&table)[N], const std::type_identity_t<Key>& key)
{
    const auto found = std::ranges::find(table, key, &std::pair<Key, Value>::first);
    return found == std::end(table) ? std::nullopt : std::optional(found->second);
}

std::optional<THTTPRequest> ParseHead(std::string_view head)
{
    const size_t blank = head.find(' ');
    const auto method = blank == head.npos ? std::nullopt : LookUp(kMethods, head.substr(0, blank));
    // The search starts after the first blank, so the target's length cannot fall below zero. In
    // "GET /a HTTP/1.1" the blank is at 3 and the version at 6, which leaves 2 characters from 4.
    // "GET HTTP/1.1" has no target and is turned down, as is an unknown method.
    const size_t version = method ? head.find(" HTTP/1.", blank + 1) : head.npos;
    if (version == head.npos)
        return std::nullopt;
    return THTTPRequest{*method, std::string(head.substr(blank + 1, version - blank - 1)), std::string(head.substr(version))};
}

// The length of a whole chunked body, its size lines and its final empty line included.
std::optional<size_t> FindChunkedEnd(std::string_view bytes)
{
    // Take "5", CR LF, "hello", CR LF, "0", CR LF, CR LF. The first line ends at 1, so the next
    // search starts at 1 + 2 + 5 = 8; the empty line there is passed over, and the "0" at 10 gives
    // the end, 11 + 4 = 15. A chunk that has not all arrived puts the start past the bytes, and
    // nothing is found yet.
    for (size_t at = 0, lineEnd; (lineEnd = bytes.find("\r\n", at)) != bytes.npos;)
    {
        uint32_t size = 0;
        std::from_chars(bytes.data() + at, bytes.data() + lineEnd, size, 16);
        // An empty line reads as size 0 too, but it only closes the data of a chunk, so the last
        // chunk must have something on its line.
        if (size == 0 && lineEnd != at)
        {
            const size_t end = bytes.find("\r\n\r\n", lineEnd);
            return end == bytes.npos ? std::nullopt : std::optional(end + 4);
        }
        at = lineEnd + 2 + size;
    }
    return std::nullopt;
}

// Nothing while it cannot be told yet, and more than is ever kept when it can never come whole.
std::optional<size_t> FindContentLength(std::string_view header, std::string_view received)
{
    if (const std::string length = GetHeaderValue("Content-Length", header); !length.empty())
    {
        const int64_t announced = ParseInt64(length); // a length of many digits saturates
        // Clamped while still signed: -5 becomes 0, where a bare cast would make it huge. Whatever
        // exceeds kMostAvailable becomes one more than it, which ReadContent refuses.
        return static_cast<size_t>(std::clamp<int64_t>(announced, 0, CQVTCPSocket::kMostAvailable + 1));
    }
    if (GetHeaderValue("Transfer-Encoding", header) == "chunked")
        return FindChunkedEnd(received);
    return received.empty() ? std::nullopt : std::optional(received.size());
}

} // namespace

const char* GetMIMEType(std::string_view fileName)
{
    return LookUp(kContentTypes, GetFileExtension(fileName)).value_or("application/octet-stream");
}

bool CQVHTTPSocket::Attach(platform::Socket socket, const TPeerAddress& peer)
{
    // What the thread reads is set before it starts, and it starts only if the base class has
    // attached the socket. With no certificate the connection skips Negotiating.
    m_state = m_server.GetCertificate().empty() ? State::ReadingHeader : State::Negotiating;
    m_thread.SetName(GetClassName() + (" - " + peer.address));
    SetInterrupt(m_thread.GetStopDescriptor());
    m_requestDeadline.Start(CQVAdmission::kRequestDeadlineMs);
    m_awaitingRequest = true;
    m_addressGroup = platform::AddressGroup(peer.address);
    m_quietSinceMs = platform::TickMs();
    return CQVSSLSocket::Attach(std::move(socket), peer) && m_thread.Start();
}

bool CQVHTTPSocket::Run()
{
    const bool advanced = Advance();
    // A socket that was handed over outlives this thread, so it lets go of the thread's stop
    // descriptor and stays open.
    if (m_state == State::Detached)
        SetInterrupt(platform::kNoDescriptor);
    else if (m_state == State::Closing || !IsConnected() || HasSendError())
        Close();
    else
        return advanced;

    m_thread.RequestStop();
    // Set before the server is told, so that a server that asks IsFinished during that call gets
    // true.
    m_finished = true;
    m_server.OnConnectionFinished();
    return false;
}

bool CQVHTTPSocket::Advance()
{
    switch (m_state)
    {
    case State::Negotiating: m_state = Accept(m_server.GetCertificate()) ? State::ReadingHeader : State::Closing; return true;
    case State::ReadingHeader: return ReadHeader() || AwaitMore();
    case State::ReadingContent: return ReadContent() || AwaitMore();
    case State::Continuing:
        Peek();
        if (IsClosedByPeer())
            m_state = State::Closing;
        return !IsClosedByPeer() && OnContinue();
    case State::Closing:
    case State::Detached: break;
    }
    return false;
}

// When the client has stopped sending, or has sent more than is kept, the request can never be whole.
bool CQVHTTPSocket::AwaitMore()
{
    if (GetReadDescriptor() == platform::kNoDescriptor)
        m_state = State::Closing;
    m_thread.WakeOnReadable(GetReadDescriptor());
    // An idle connection between requests waits without a clock. While a request is due, the clock
    // brings IsLate to run even if the client has gone silent.
    if (m_awaitingRequest)
        m_thread.WakeWithinClock(m_requestDeadline);
    return false;
}

// The first request, header and content, must be whole within the deadline of the connection; each later one within as long
// from its first byte, so that a connection kept alive between requests is let be.
bool CQVHTTPSocket::IsLate()
{
    if (const size_t waiting = Peek().size(); waiting != std::exchange(m_bytesSeen, waiting))
        m_quietSinceMs = platform::TickMs();
    // The clock starts once for a request, and later bytes do not move it: a client that sends one
    // byte every 9 s is still cut off 10 s after the first was seen.
    if (!m_awaitingRequest && m_bytesSeen > 0)
    {
        m_requestDeadline.Start(CQVAdmission::kRequestDeadlineMs);
        m_awaitingRequest = true;
    }
    if (!m_awaitingRequest || !m_requestDeadline.IsExpired())
        return false;
    LogInfo("http.server", "%s: no whole request within %lld s -> close", GetPeer().address.c_str(),
            static_cast<long long>(CQVAdmission::kRequestDeadlineMs / 1000));
    m_late = true;
    m_state = State::Closing;
    return true;
}

bool CQVHTTPSocket::ReadHeader()
{
    const auto head = ReadHTTPHead(*this, "http.server");
    if (!head)
        return IsLate();
    // A later request whose head came in one go has not started the clock in IsLate, so it starts
    // here and covers the content too.
    if (!std::exchange(m_awaitingRequest, true))
        m_requestDeadline.Start(CQVAdmission::kRequestDeadlineMs);
    const auto request = ParseHead(*head);
    // A head that cannot be parsed leaves an empty request, so nothing of the one before lingers.
    // The connection then closes without a status line, as it does for a method that nobody takes.
    m_request = request.value_or(THTTPRequest());
    if (!request || !IsAnswerable(m_request))
        m_state = State::Closing;
    else if (HasContent(m_request))
        m_state = State::ReadingContent;
    else
        Answer();
    return true;
}

// What nobody will answer is not worth its content.
bool CQVHTTPSocket::IsAnswerable(const THTTPRequest& request) const
{
    const auto& handlers = m_server.GetWrappers();
    return std::ranges::any_of(handlers, [&](const IHTTPWrapper* handler) { return handler->TakesMethod(request.method); }) ||
           (request.method == HTTPMethod::Options && m_server.IsOriginAllowed(GetHeaderValue("Origin", request.header)));
}

bool CQVHTTPSocket::ReadContent()
{
    const auto length = FindContentLength(m_request.header, Peek());
    if (length && *length > kMostAvailable)
    {
        LogInfo("http.server", "%s: content longer than %zu bytes -> close", GetPeer().address.c_str(), kMostAvailable);
        m_state = State::Closing;
        return true;
    }
    // No length yet and content not yet whole are treated alike: IsLate decides between waiting on
    // and closing.
    auto content = length ? Receive(*length) : std::nullopt;
    if (!content)
        return IsLate();
    m_request.content = std::move(*content);
    LogInfo("http.server", "read http content");
    LogDebug("http.server", "%s", m_request.content.c_str());
    Answer();
    return true;
}

void CQVHTTPSocket::Answer()
{
    // The deadline ends before the handlers run, so a slow answer is not taken for a slow request.
    // The connection also stops counting toward the cap of its address here, before any answer is
    // sent.
    m_awaitingRequest = false;
    m_servedOnce = true;
    switch (OnRequest(m_request))
    {
    case HTTPAnswer::KeepAlive: m_state = State::ReadingHeader; break;
    case HTTPAnswer::Continue: m_state = State::Continuing; break;
    case HTTPAnswer::HandedOver: m_state = State::Detached; break;
    case HTTPAnswer::NotMine:
    case HTTPAnswer::Close: m_state = State::Closing; break;
    }
}

bool CQVHTTPSocket::HasContent(const THTTPRequest& request) const
{
    // A tunnelled RTSP POST carries a stream with no end to wait for, so the handlers get it with
    // its header alone.
    return (request.method == HTTPMethod::Post || request.method == HTTPMethod::Put) &&
           ToLowerLatin1(GetHeaderValue("Content-Type", request.header)) != "application/x-rtsp-tunnelled";
}

HTTPAnswer CQVHTTPSocket::OnRequest(const THTTPRequest& request)
{
    // The first handler that returns anything but NotMine settles the request, so their order
    // decides who gets one that several would take.
    for (IHTTPWrapper* handler : m_server.GetWrappers())
        if (const HTTPAnswer answer = handler->OnRequest(*this, request); answer != HTTPAnswer::NotMine)
            return answer;
    // Only GET is ever answered, so a preflight allows nothing more.
    if (request.method != HTTPMethod::Options || !m_server.IsOriginAllowed(GetHeaderValue("Origin", request.header)))
        return HTTPAnswer::NotMine;
    SendHeader(200, "Access-Control-Allow-Methods: GET\r\n");
    return HTTPAnswer::Close;
}

std::string CQVHTTPSocket::GetStatusHeader(int code) const
{
    // The empty line that ends a head is left to the caller, who may add lines first. The Origin
    // comes from m_request, so the result fits only the request read last.
    const std::string name = CQVApp::Get() ? CQVApp::Get()->GetAppName() : "";
    std::string head = "HTTP/1.1 " + IntToString(code) + ' ' + LookUp(kStatusTexts, code).value_or("Unknow") + "\r\n";
    head += "Server: " + name + "\r\n";
    head += "Date: " + CQVDateTime::FormatStyle(GetSystemFileTime(), DateStyle::HTTP) + "\r\n";
    if (const std::string origin = GetHeaderValue("Origin", m_request.header); m_server.IsOriginAllowed(origin))
        head += "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
    if (code == 401)
        head += "WWW-Authenticate: Digest realm=\"" + name + "\", nonce=\"" + RandomText(kNonceLength) + "\"\r\n";
    return head;
}

bool CQVHTTPSocket::SendHeader(int code, const std::string& lines)
{
    // A caller that announces content sends it itself. Otherwise the zero length tells the client
    // that nothing follows; on a connection kept alive it would go on waiting.
    const bool announcesContent = Contains(lines, "Content-Length") || Contains(lines, "Content-Type");
    const std::string head = GetStatusHeader(code) + lines + (announcesContent ? "" : "Content-Length: 0\r\n") + "\r\n";
    LogHTTPHead("http.server", "send http response", head);
    return Send(head);
}

bool CQVHTTPSocket::SendText(const std::string& contentType, std::string_view content, const std::string& lines)
{
    const THTTPPiece piece{.bytes = content};
    return SendPieces(contentType, {&piece, 1}, lines);
}

bool CQVHTTPSocket::SendBuffer(const std::string& contentType, const CQVBuffer& content, const std::string& lines)
{
    return SendText(contentType, content.View(), lines);
}

bool CQVHTTPSocket::SendPieces(const std::string& contentType, std::span<const THTTPPiece> pieces, const std::string& lines)
{
    // Content-Length goes out before the content, so the sum comes first: 100 bytes in memory and
    // a file range of 50 announce 150.
    int64_t length = 0;
    for (const THTTPPiece& piece : pieces)
        length += piece.GetLength();
    const std::string head = GetStatusHeader(200) + "Content-Type: " + contentType +
                             "\r\nContent-Length: " + std::to_string(length) + "\r\n" + lines + "\r\n";
    LogHTTPHead("http.server", "send http response", head);
    bool sent = Send(head);
    for (auto piece = pieces.begin(); sent && piece != pieces.end(); ++piece)
        sent = piece->file ? SendFileRange(*piece) : Send(piece->bytes);
    return sent;
}

bool CQVHTTPSocket::SendFileRange(const THTTPPiece& piece)
{
    // The length must not be negative, as it is cast to an unsigned size.
    std::string buffer(static_cast<size_t>(std::min<int64_t>(piece.length, kFilePieceSize)), '\0');
    for (int64_t done = 0; done < piece.length;)
    {
        // With full reads, 150,000 bytes go out as 65,536, 65,536 and 18,928. A shorter read only
        // moves the position on by less.
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(piece.length - done, kFilePieceSize));
        const size_t read = piece.file->ReadAt(piece.offset + done, buffer.data(), wanted);
        if (read == 0)
        {
            LogWarning("http.server", "file shorter than announced, answer cut at %lld bytes", static_cast<long long>(done));
            // The head has promised more than was sent, so the handler must not keep the
            // connection alive: the client would take the next head for the rest of this content.
            return false;
        }
        if (!Send(std::string_view(buffer).substr(0, read)))
            return false;
        done += static_cast<int64_t>(read);
    }
    return true;
}

} // namespace Monitor
