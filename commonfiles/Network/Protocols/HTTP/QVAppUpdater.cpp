#include "Network/Protocols/HTTP/QVAppUpdater.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Config/Setup.h"
#include "System/Text/Format.h"
#include "System/Text/QVUri.h"
#include "System/Text/Text.h"

#include <array>

using DownloadState = CQVAppUpdater::DownloadState;

namespace
{

constexpr int kHttpOk = 200;
constexpr int kStatusUpToDate = 0;
constexpr int kStatusUpToDateToo = 2;
constexpr size_t kWriteSize = 64 * 1024;

template <class Key>
struct KeyedText
{
    Key key;
    std::string_view text;
};

// Translated on display.
constexpr std::array<KeyedText<int>, 5> kResultTexts{{
    {-3, "Mise à jour impossible.\nAucune version de l'application n'a pu être trouvée !"},
    {-2, "Mise à jour impossible.\nAucune version compatible de l'application n'a pu être trouvée !"},
    {-1, "Mise à jour impossible.\nPlusieurs versions de l'application ont été trouvées !"},
    {kStatusUpToDate, "L'application est à jour."},
    {1, "Une version plus récente de l'application est disponible. Voulez-vous la télécharger ?"},
}};

// Translated on display.
constexpr std::array<KeyedText<DownloadState>, 5> kDownloadTexts{{
    {DownloadState::Connecting, "Connexion..."},
    {DownloadState::Receiving, "Téléchargement..."},
    {DownloadState::Finished, "Téléchargement terminé !"},
    {DownloadState::Failed, "Une erreur a été rencontrée : nouvelle tentative..."},
    {DownloadState::GivenUp, "Impossible de télécharger la mise à jour !"},
}};

template <class Key, size_t kCount>
std::string TranslateTextOf(Key key, const std::array<KeyedText<Key>, kCount>& texts)
{
    const auto found = std::ranges::find(texts, key, &KeyedText<Key>::key);
    return found == texts.end() ? "" : Translate(found->text);
}

std::string BuildQuery(std::string_view languageCode)
{
    const CQVApp* app = GetApp();
    std::string query = Format("/app/version.awp?APP=%d&MQB=%d", app ? app->GetIdentifier() : 0, app ? app->GetBrand() : 0);
    if (app)
        query += "&VER=" + app->GetVersion().ToString();
    return query.append("&ARCH=64&LANG=").append(languageCode);
}

std::optional<std::string> FindReplyValue(std::string_view piece, std::string_view key)
{
    std::string value;
    return ExtractValueAfterKey(piece, key, value, 0, "=: ", "?&\r\n") < 0 ? std::nullopt : std::optional(value);
}

} // namespace

bool CQVAppUpdater::HasUpdateHost()
{
    return !GetSetupValue("Update", "Host").empty();
}

bool CQVAppUpdater::CheckForUpdate(std::string_view languageCode)
{
    if (m_thread.IsStarted())
        return false;
    m_status = kStatusNoReply;
    m_link.Set({});
    m_offeredVersion.clear();

    const std::string host = GetSetupValue("Update", "Host");
    const bool answered = !host.empty() && QueryVersion(host, languageCode);
    m_client.Disconnect();
    return answered;
}

bool CQVAppUpdater::QueryVersion(const std::string& host, std::string_view languageCode)
{
    const CQVUri service("http://" + host);
    m_client.SetSecure(false);
    m_response.Clear();
    if (!m_client.Connect(service.host, service.port, kTimeoutMs) || !m_client.SendGet(BuildQuery(languageCode)) ||
        !m_client.WaitResponse(m_response, kTimeoutMs) || CQVHTTPClient::GetStatusCode(m_response) != kHttpOk)
        return false;
    ParseReply(CQVHTTPClient::GetBody(m_response));
    return true;
}

void CQVAppUpdater::ParseReply(std::string_view body)
{
    for (const std::string& piece : SplitString(body, "&"))
    {
        if (const auto link = FindReplyValue(piece, "LINK"))
            m_link = *link;
        if (const auto version = FindReplyValue(piece, "VER"))
            m_offeredVersion = *version;
        if (const auto status = FindReplyValue(piece, "STATUT"))
            m_status = ParseInt32(*status);
    }
    if (m_status == kStatusUpToDateToo)
        m_status = kStatusUpToDate;
}

std::string CQVAppUpdater::GetResultText() const
{
    return TranslateTextOf(m_status, kResultTexts);
}

std::string CQVAppUpdater::GetDownloadText() const
{
    return TranslateTextOf(GetDownloadState(), kDownloadTexts);
}

int CQVAppUpdater::GetProgress() const
{
    const DownloadState state = m_state;
    const size_t length = m_contentLength;
    if (state == DownloadState::Finished)
        return 100;
    return state == DownloadState::Receiving && length != 0 ? static_cast<int>(m_received * 100 / length) : 0;
}

bool CQVAppUpdater::StartDownload(std::string_view filePath)
{
    if (m_thread.IsStarted() || !HasDownload())
        return m_thread.IsStarted();
    m_filePath = filePath;
    m_hasWrittenFile = false;
    m_newAttempts = 0;
    m_pause = {};
    return m_thread.Start();
}

void CQVAppUpdater::StopDownload()
{
    m_thread.Stop();
    m_state = DownloadState::None;
}

bool CQVAppUpdater::DownloadStep()
{
    if (!m_pause.IsExpired())
        return false;
    const bool finished = Attempt();
    m_client.Disconnect();
    m_file.Close();

    if (!finished && m_newAttempts++ < kMaxNewAttempts)
    {
        m_pause.Start(kTimeoutMs);
        m_state = DownloadState::Failed;
        return false;
    }
    m_state = finished ? DownloadState::Finished : DownloadState::GivenUp;
    m_thread.RequestStop();
    return false;
}

bool CQVAppUpdater::Attempt()
{
    m_state = DownloadState::Connecting;
    m_received = m_contentLength = 0;
    if (!m_file.Open(m_filePath, CQVFile::kCreate | CQVFile::kWrite))
        return false;
    m_hasWrittenFile = true;
    for (int redirections = 0; redirections <= kMaxRedirections && RequestLink(); ++redirections)
    {
        if (CQVHTTPClient::GetStatusCode(m_response) == kHttpOk)
            return ReceiveBody();
        if (!FollowRedirection())
            break;
    }
    return false;
}

bool CQVAppUpdater::RequestLink()
{
    const std::string link = m_link;
    const CQVUri target(link);
    const bool secure = EqualsNoCase(target.scheme, "https");
    const uint16_t defaultPort = secure ? CQVHTTPClient::kHttpsPort : CQVHTTPClient::kHttpPort;
    m_client.Disconnect();
    m_client.SetSecure(secure);
    m_client.SetVerifyPeer(true);
    m_response.Clear();
    return Contains(link, "://") && m_client.Connect(target.host, target.port ? target.port : defaultPort, kTimeoutMs) &&
           m_client.SendGet(target.path) && m_client.WaitHeader(m_response, kTimeoutMs);
}

bool CQVAppUpdater::FollowRedirection()
{
    const std::string location = CQVHTTPClient::GetHeaderValue(m_response, "Location");
    if (CQVHTTPClient::GetStatusCode(m_response) / 100 != 3 || location.empty())
        return false;
    const std::string link = m_link;
    const std::string origin = link.substr(0, link.find('/', link.find("//") + 2));
    m_link = location.starts_with('/') ? origin + location : location;
    return true;
}

bool CQVAppUpdater::ReceiveBody()
{
    // Without a length, a download that was cut short could not be told from a whole one.
    const auto length = ParseContentLength(CQVHTTPClient::GetHeaderValue(m_response, "Content-Length"));
    if (!length)
        return false;
    m_contentLength = *length;
    m_state = DownloadState::Receiving;

    while (m_received < *length)
    {
        m_response.Resize(std::min(kWriteSize, *length - m_received), false);
        if (m_thread.IsStopRequested() || !m_client.GetSocket().WaitForData(1, kTimeoutMs))
            return false;
        const size_t count = m_client.GetSocket().Read(m_response);
        if (!m_file.WriteAll(m_response.GetSpan(0, count)))
            return false;
        m_received += count;
    }
    return m_file.Flush();
}
