#include "Notification/QVHTTPNotifyOut.h"

#include "Network/Protocols/HTTP/QVHTTPClient.h"
#include "System/App/Audit.h"
#include "System/Log.h"
#include "System/Text/Format.h"

namespace
{

using Method = CQVHTTPNotifyOut::Method;

constexpr std::string_view kCategory = "http.notification";
constexpr uint32_t kResponseTimeoutMs = 5000;
constexpr int kMaxRequests = 3; // a server may call every nonce stale
constexpr size_t kMaxDroppedBody = 64 * 1024;
constexpr uint32_t kBodyDeadlineMs = 2000;
constexpr uint32_t kWaitSliceMs = 250;

bool IsKnown(Method method)
{
    return method >= Method::Get && method <= Method::Delete;
}

// A redirection is not followed, but the server took the request.
bool IsSuccess(int status)
{
    return status >= 200 && status < 400;
}

bool SendRequest(CQVHTTPClient& client, const CQVHTTPNotifyOut::TSettings& settings)
{
    const std::string& content = settings.content;
    switch (settings.method)
    {
    case Method::Get: return client.SendGet(settings.request);
    case Method::Post: return client.SendPost(settings.request, settings.contentType, content.size()) && client.SendText(content);
    case Method::Put: return client.SendPut(settings.request, settings.contentType, content.size()) && client.SendText(content);
    case Method::Delete: return client.SendDelete(settings.request);
    }
    return false;
}

// "HTTP/1.1 200 OK" and its line end: enough to know the answer, even if the rest of the header never comes. "HTTP/1.1 100
// Continue" is no answer.
bool HasStatusLine(const CQVBuffer& response)
{
    const std::string_view text = response.GetText();
    return text.starts_with("HTTP/") && !IsInterimResponse(text) && text.find('\n') != std::string_view::npos;
}

// Reads what follows the header, so that the connection ends in order rather than with a reset, and drops it: as much as it
// announced, or until the server closes, but never more than the cap or longer than the deadline. Nothing of it is looked at.
void DropBody(CQVHTTPClient& client, const CQVBuffer& header)
{
    const std::string length = CQVHTTPClient::GetHeaderValue(header, "Content-Length");
    const size_t wanted = length.empty() ? kMaxDroppedBody : std::min<size_t>(ParseUInt64(length), kMaxDroppedBody);
    const CQVTimeout deadline(kBodyDeadlineMs);
    size_t dropped = 0;
    CQVBuffer scrap;
    while (dropped < wanted && !client.HasError() && !deadline.IsExpired() && !CQVThread::IsCurrentStopRequested())
    {
        if (client.GetAvailable() == 0)
            (void)client.GetSocket().WaitForData(1, std::min(deadline.GetRemaining(), kWaitSliceMs));
        if (client.ReadAvailable(scrap))
            dropped += scrap.GetSize();
    }
}

} // namespace

void CQVHTTPNotifyOut::SetAuthentication(bool authentication, std::string_view user, std::string_view password)
{
    const auto settings = m_settings.Lock();
    settings->authentication = authentication;
    settings->user = user;
    settings->password = password;
}

std::string CQVHTTPNotifyOut::GetTarget() const
{
    const TSettings settings = m_settings.Get();
    return settings.address + ":" + std::to_string(settings.port);
}

NotificationOutput::TResult CQVHTTPNotifyOut::Send()
{
    const TSettings settings = m_settings.Get();
    const char* address = settings.address.c_str();
    if (!IsKnown(settings.method))
    {
        QV_INFO(kCategory, "unknown http method %d, nothing sent", static_cast<int>(settings.method));
        return Outcome::Refused;
    }

    // Many devices take their password in the query.
    const std::string shownRequest = MaskSecrets(settings.request);
    CQVHTTPClient client;
    client.SetAuthentication(settings.authentication ? AuthScheme::Basic : AuthScheme::None, settings.user, settings.password);
    for (int requests = 1;; ++requests)
    {
        if (!client.Connect(settings.address, settings.port, kConnectTimeoutMs) || !SendRequest(client, settings))
        {
            QV_INFO(kCategory, "http request '%s' to %s:%d not sent", shownRequest.c_str(), address, settings.port);
            return IsUnset(settings.address) ? Outcome::Refused : Outcome::Unreachable;
        }
        QV_INFO(kCategory, "send http request '%s' to %s:%d", shownRequest.c_str(), address, settings.port);
        AuditLog(AuditEvent::NotificationSent, {GetIO().GetOwnerName(), shownRequest});

        CQVBuffer response;
        if (!client.WaitHeader(response, kResponseTimeoutMs) && !HasStatusLine(response))
        {
            // Only a true silence may mean a slow peer that carried the request out; a connection that ended took nothing.
            if (client.HasError())
            {
                QV_INFO(kCategory, "connection closed by %s:%d without an http response", address, settings.port);
                return Outcome::Unreachable;
            }
            if (CQVThread::IsCurrentStopRequested())
            {
                QV_INFO(kCategory, "stopped before the http response of %s:%d", address, settings.port);
                return Outcome::Unanswered;
            }
            QV_INFO(kCategory, "timeout read http response from %s:%d", address, settings.port);
            return Outcome::Unanswered;
        }
        if (requests == kMaxRequests || !client.ShouldRetryAuthentication(response))
        {
            const int status = CQVHTTPClient::GetStatusCode(response);
            QV_INFO(kCategory, "read http response '%d' from %s:%d", status, address, settings.port);
            DropBody(client, response);
            if (IsSuccess(status))
                return Outcome::Delivered;
            return {Outcome::Refused, "HTTP " + std::to_string(status)};
        }
        // A server that asks for Basic gets it; any Digest challenge is answered in Digest.
        const bool asksDigest = FindDigestChallenge(response.GetText()).has_value();
        client.SetAuthentication(asksDigest ? AuthScheme::Digest : AuthScheme::Basic, settings.user, settings.password);
        client.ParseAuthenticationChallenge(response);
        client.Disconnect();
    }
}

// "PASSSWORD" is the key that configuration files hold.

void CQVHTTPNotifyOut::ExchangeSettings(SettingsArchive& archive)
{
    using enum SettingsArchive::Scrambling;
    const auto settings = m_settings.Lock();
    archive.Value({"ADDRESS", "address"}, settings->address);
    archive.Value({"PORT", "port"}, settings->port, SettingsArchive::Width::Short);
    archive.Value({"METHOD", "method"}, settings->method);
    archive.Value({"REQUEST", "request"}, settings->request);
    archive.Value({"CONTENTTYPE", "content-type"}, settings->contentType);
    archive.Value({"CONTENT", "content"}, settings->content);
    archive.Value({"AUTHENTIFICATION", "authentification"}, settings->authentication);
    archive.Value({"USER", "user"}, settings->user, InBoth);
    archive.Value({"PASSSWORD", "password"}, settings->password, InBoth);
}
