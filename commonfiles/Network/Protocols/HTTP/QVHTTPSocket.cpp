/*
 * Serves one accepted connection on a request thread of its own. SessionStep collects a request
 * header, splits it into method, URL and header lines, and passes these to the handler for that
 * method, or marks the connection as a tunnel for the server to take over. A handler answers
 * through the Send methods and can check the user with Authenticate, which asks the server for the
 * account. Once a handler for GET has turned streaming on, the steps go to OnStreamStep and no
 * further request is read.
 */
#include "Network/Protocols/HTTP/QVHTTPSocket.h"

#include "Network/Protocols/HTTP/HTTPAuthentication.h"
#include "Network/Protocols/HTTP/QVHTTPServer.h"
#include "System/App/QVApp.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <array>

namespace
{

constexpr size_t npos = std::string_view::npos;

struct Status
{
    int code;
    const char* reason;
};

constexpr std::array kStatuses{Status{200, "OK"},
                               Status{204, "No Content"},
                               Status{206, "Partial Content"},
                               Status{301, "Moved Permanently"},
                               Status{302, "Found"},
                               Status{304, "Not Modified"},
                               Status{400, "Bad Request"},
                               Status{401, "Unauthorized"},
                               Status{403, "Forbidden"},
                               Status{404, "Not Found"},
                               Status{405, "Method Not Allowed"},
                               Status{500, "Internal Server Error"},
                               Status{501, "Not Implemented"},
                               Status{503, "Service Unavailable"}};

void LogResponse(std::string_view header)
{
    QV_INFO("http.server", "send http response");
    QV_DEBUG("http.server", "%s", MaskSecrets(header).c_str());
}

} // namespace

// Incoming data wakes the request thread, which then runs SessionStep; the thread itself starts
// only in OnAttached.
CQVHTTPSocket::CQVHTTPSocket()
{
    m_requestThread.WakeOn(GetWakeSource());
}

void CQVHTTPSocket::OnAttached()
{
    // Without its thread nobody would ever read from this connection, so it is closed at once.
    if (!m_requestThread.Start())
        Close();
}

// SessionStep calls this on the request thread itself, so the stop has to work from inside that
// thread too. The socket is closed last, after the thread was told to stop.
void CQVHTTPSocket::Close()
{
    Interrupt();
    m_requestThread.Stop();
    CQVSocket::Close();
}

bool CQVHTTPSocket::SessionStep()
{
    if (m_streaming)
        return OnStreamStep();
    // An unfinished header stays in m_request and is completed by later steps.
    if (!ReadRequest(m_request))
        return false;

    const bool understood = ParseRequest(m_request.GetText());
    // The parsed parts are copies, so the buffer can be emptied for the next request before the
    // handler runs.
    m_request.Clear();
    if (understood && OpensTunnel())
    {
        // As soon as m_tunnel is set, the server's thread may detach this connection. The stop is
        // therefore requested first, and the server is woken last, when the mark is there to be
        // found.
        m_requestThread.RequestStop();
        m_tunnel = true;
        NotifyListener();
        return false;
    }
    // A handler that answers false ends the connection. One that began a stream is no longer woken
    // by incoming data, since its steps now send rather than read.
    if (!understood || !Dispatch())
        Close();
    else if (m_streaming)
        m_requestThread.StopWakingOn(GetWakeSource());
    return true;
}

bool CQVHTTPSocket::ReadRequest(CQVBuffer& buffer, bool* progress)
{
    // The part of the buffer that an earlier call has searched already: after 300 bytes without an
    // end, the search goes on from 300. It must be read before Refresh adds new bytes, and it is 0
    // if the buffer is not the one that was filled last time.
    const size_t searched = m_peek.GetCopied() == buffer.GetSize() ? buffer.GetSize() : 0;
    if (m_peek.Refresh(*this, buffer) && progress)
        *progress = true;
    const auto length = FindHeaderEnd(buffer.GetText(), searched);
    if (!length)
    {
        // The time for the next header runs from its first byte, so that a connection kept alive between requests is let be.
        if (!buffer.IsEmpty())
            RequireAdmission();
        if (buffer.GetSize() > CQVAdmission::kMaxRequestHeader)
        {
            QV_INFO("http.server", "%s: request header of more than %zu bytes -> close", GetInfos().address.c_str(),
                    CQVAdmission::kMaxRequestHeader);
            Interrupt();
        }
        return false;
    }
    SetAdmitted();
    // Only the header leaves the socket; a body is left for the handler to read.
    m_peek.Take(*this, buffer, *length);
    QV_INFO("http.server", "read http request");
    QV_DEBUG("http.server", "%s", MaskSecrets(buffer.GetText()).c_str());
    return true;
}

bool CQVHTTPSocket::ParseRequest(std::string_view request)
{
    const std::string_view line = request.substr(0, request.find_first_of("\r\n"));
    const size_t blank = line.find(' ');
    // The line needs two separate blanks: "GET HTTP/1.1" has one, which is both the first and the
    // last, and is refused.
    if (blank == npos || !(line.ends_with(" HTTP/1.0") || line.ends_with(" HTTP/1.1")) || line.rfind(' ') == blank)
        return false;
    m_method = line.substr(0, blank);
    // In "GET /live?id=2 HTTP/1.1" the blanks are at 3 and 14, so the URL is the 10 characters
    // from 4 on.
    m_url = line.substr(blank + 1, line.rfind(' ') - blank - 1);
    m_headers = TrimLeft(request.substr(line.size()), "\r\n");
    // Belongs to one request only; AuthenticateDigest may set it again before the answer is built.
    m_staleNonce = false;
    return true;
}

// RTSP over HTTP uses two connections, a GET for one direction and a POST for the other, which
// share a session cookie. Either half is recognised here by itself; pairing them is not done here.
bool CQVHTTPSocket::OpensTunnel() const
{
    const bool getHalf = m_method == "GET" && Contains(m_headers, "Accept: application/x-rtsp-tunnelled");
    const bool postHalf = m_method == "POST" && Contains(m_headers, "Content-Type: application/x-rtsp-tunnelled");
    return (getHalf || postHalf) && Contains(m_headers, "x-sessioncookie");
}

// Only GET is given m_streaming, so no other method can start a stream. An unknown method answers
// false, which closes the connection.
bool CQVHTTPSocket::Dispatch()
{
    if (m_method == "GET")
        return OnGet(m_url, m_headers, m_streaming);
    if (m_method == "POST")
        return OnPost(m_url, m_headers);
    if (m_method == "PUT")
        return OnPut(m_url, m_headers);
    if (m_method == "DELETE")
        return OnDelete(m_url, m_headers);
    return m_method == "HEAD" && OnHead(m_url, m_headers);
}

// Leaves the header open, without the blank line, so that the caller can add lines and must then
// end it.
std::string CQVHTTPSocket::BuildStatusHeader(int code)
{
    const auto status = std::ranges::find(kStatuses, code, &Status::code);
    return Format("HTTP/1.1 %d %s\r\nServer: %s\r\nDate: %s\r\n", code, status == kStatuses.end() ? "Unknown" : status->reason,
                  GetApp() ? GetApp()->GetName().c_str() : "", FormatDateTime(GetCurrentFileTime(), kDateHttp, kInUtc).c_str());
}

std::string CQVHTTPSocket::GetHeaderValue(std::string_view name, std::string_view headers)
{
    // The name has to match in upper and lower case and be followed by a colon and one blank. The
    // first matching line wins, and a last line without a line end is not looked at.
    const std::string prefix = std::string(name) + ": ";
    for (size_t lineEnd = headers.find('\n'); lineEnd != npos; lineEnd = headers.find('\n'))
    {
        if (const std::string_view line = headers.substr(0, lineEnd); line.starts_with(prefix))
            return std::string(TrimRight(line.substr(prefix.size()), "\r"));
        headers.remove_prefix(lineEnd + 1);
    }
    return {};
}

bool CQVHTTPSocket::SendResponse(int code, std::string_view headerLines)
{
    // Each of the given lines must end with CR LF, because the blank line is added directly behind
    // them.
    const std::string response = BuildStatusHeader(code).append(headerLines).append("\r\n");
    LogResponse(response);
    return SendText(response);
}

bool CQVHTTPSocket::SendHtml(int code, std::string_view html)
{
    return SendBody(code, "text/html", AsBytes(html));
}

bool CQVHTTPSocket::SendBinary(int code, ByteSpan bytes)
{
    return SendBody(code, "application/octet-stream", bytes);
}

bool CQVHTTPSocket::SendBody(int code, std::string_view contentType, ByteSpan body)
{
    const std::string header =
        BuildStatusHeader(code) + Format("Content-Type: %.*s\r\nContent-Length: %zu\r\n\r\n", QV_TEXT(contentType), body.size());
    LogResponse(header);
    // Header and body go out in one call, without first copying a large body behind the header.
    return SendGathered(std::array{AsBytes(header), body});
}

CQVObject* CQVHTTPSocket::FindUser(std::string_view user, std::string_view password)
{
    // A connection that was handed over as a tunnel has no server any more, and so finds no user.
    return m_server ? m_server->FindUser(user, password) : nullptr;
}

CQVObject* CQVHTTPSocket::Authenticate(std::string_view method, std::string_view headers)
{
    const std::string authorization = GetHeaderValue("Authorization", headers);
    const auto basic = ParseBasicCredentials(authorization);
    // A missing or different Authorization line also goes this way and fails there, as it holds no
    // Digest credentials.
    if (!basic)
        return AuthenticateDigest(method, authorization);

    return AuthenticatePassword(basic->user, basic->password);
}

CQVObject* CQVHTTPSocket::AuthenticatePassword(std::string_view user, std::string_view password)
{
    CQVObject* const found = user.empty() || password.empty() ? nullptr : FindUser(user, password);
    // A failed login takes its turn as well, so that guessing is slowed down too. Only a right
    // password for the user already logged in on this connection skips the wait; a change of user
    // waits again.
    if (!(found && IsProven(user)) && !WaitForLoginTurn("http", user, found != nullptr))
        return nullptr;
    if (found)
        LogIn(user);
    return found;
}

CQVObject* CQVHTTPSocket::AuthenticateDigest(std::string_view method, std::string_view authorization)
{
    // Without the test of the URI, one captured line would open every page.
    const auto digest = ParseDigestCredentials(authorization);
    if (!m_server || !digest || digest->uri != m_url)
        return nullptr;
    std::string password;
    CQVObject* const user = m_server->GetUserPassword(digest->user, password);
    // An unknown user and a wrong password take the same path, so the answer does not tell them
    // apart.
    if (!user || !digest->Proves(method, password))
    {
        // The outcome does not matter, as the login has failed either way; the call is made for
        // the wait.
        std::ignore = WaitForLoginTurn("http", digest->user, false);
        return nullptr;
    }

    // A stale nonce with the right password is no guess, and the browser answers the new one at once.
    m_staleNonce = !m_server->IsNonceValid(digest->realm, digest->nonce);
    // The password was proven above, so a stale nonce is reported only to somebody who knows it.
    // The refusal leads to a new challenge, and the login is completed with the next answer.
    if (m_staleNonce || (!IsProven(digest->user) && !WaitForLoginTurn("http", digest->user, true)))
        return nullptr;
    LogIn(digest->user);
    return user;
}

// The password that this connection has proven already costs no wait, so that a viewer's every request is not held back.
bool CQVHTTPSocket::IsProven(std::string_view user) const
{
    return IsLoggedIn() && GetInfos().user == user;
}

void CQVHTTPSocket::LogIn(std::string_view user)
{
    // IsProven compares with this name on later requests, so it is set only after the password was
    // proven.
    SetUser(user);
    SetLoggedIn(true);
}

std::string CQVHTTPSocket::IssueDigestChallenge(std::string_view realm)
{
    // Has to be called in the same request as the failed Authenticate, since ParseRequest clears
    // the stale mark. With the mark, a browser can repeat its answer with the new nonce without
    // asking for the password again.
    return BuildDigestChallenge(realm, m_server ? m_server->IssueNonce(realm) : "", m_staleNonce);
}
