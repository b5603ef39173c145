#include "Network/Protocols/Mail/QVSMS.h"

#include "Network/Protocols/HTTP/QVHTTPSClient.h"
#include "Network/Protocols/Mail/MessageQueue.h"
#include "System/App/QVDico.h"
#include "System/Config/Setup.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"

#include <array>

namespace
{

constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kResponseTimeoutMs = 5000;
constexpr int kHttpOk = 200;
constexpr int32_t kKeyProvider = 2; // knows its one receiver by an identifier and a key

struct Provider
{
    bool secure;
    uint16_t port;
    std::string_view target; // the names in braces stand for values
    bool (*isAccepted)(const CQVBuffer& response);
};

bool BodyContains(const CQVBuffer& response, std::string_view text)
{
    const size_t headerEnd = response.FindString("\r\n\r\n");
    return headerEnd != CQVBuffer::npos && response.FindString(text, headerEnd) != CQVBuffer::npos;
}

constexpr std::array<Provider, CQVSMS::kProviderCount> kProviders{{
    {true, 443,
     "/cgi-bin/sms/http2sms.cgi?account={account}&login={user}&password={password}&from={sender}&to={receiver}&message={text}"
     "&contentType=text/plain&noStop=1",
     [](const CQVBuffer& response) { return BodyContains(response, "OK"); }},
    {false, 81, "/WebSms/EnvoiSmsServlet?Login={user}&Password={password}&Tel={receiver}&Message={text}",
     [](const CQVBuffer& response) { return Contains(response.GetText(), "Sms accepté"); }},
    {true, 443, "/sendmsg?&user={user}&pass={password}&msg={text}",
     [](const CQVBuffer& response) { return CQVHTTPClient::GetStatusCode(response) == kHttpOk; }},
    {false, 80, "/HttpSend/HttpSend.php?Login={user}&Psw={password}&Signature={sender}&DestNum={receiver}&Message={text}",
     [](const CQVBuffer& response) { return BodyContains(response, "Ok"); }},
}};

const Provider* FindProvider(int32_t number)
{
    return number >= 0 && number < CQVSMS::kProviderCount ? &kProviders[static_cast<size_t>(number)] : nullptr;
}

bool Uses(int32_t number, std::string_view field)
{
    const Provider* provider = FindProvider(number);
    return provider && Contains(provider->target, field);
}

// An encoded value holds no brace, so none can be taken for a later name.
std::string BuildTarget(const Provider& provider, const CQVSMS::TSettings& settings, std::string_view receiver,
                        std::string_view text)
{
    const std::pair<std::string_view, std::string_view> values[]{{"{account}", settings.account},   {"{user}", settings.user},
                                                                 {"{password}", settings.password}, {"{sender}", settings.sender},
                                                                 {"{receiver}", receiver},          {"{text}", text}};
    std::string target(provider.target);
    for (const auto& [name, value] : values)
        target = ReplaceAll(target, name, UrlEncode(value));
    return target;
}

// One request for one receiver. A gateway that could not be reached, or whose answer did not come, is worth another attempt; one
// that answered and did not accept the message, or whose certificate is not trusted, has refused it.
CQVSMS::TAttempt SendToGateway(const CQVSMS::TSettings& settings, std::string_view receiver, std::string_view text)
{
    using enum CQVDeliveryRetry::Outcome;
    const Provider* provider = FindProvider(settings.provider);
    const std::string number = FormatInt32(settings.provider);
    const std::string host = GetSetupValue("SMS", "Host" + number);
    if (!provider || host.empty())
    {
        QV_INFO("sms", "no gateway for provider %d", settings.provider);
        return {Refused, "no gateway"};
    }
    const uint16_t setPort = ParseUInt16(GetSetupValue("SMS", "Port" + number));
    const uint16_t port = setPort ? setPort : provider->port;
    const std::string gateway = host + ":" + std::to_string(port);

    CQVHTTPSClient client;
    client.SetSecure(provider->secure);
    client.SetVerifyPeer(true);
    const std::string target = BuildTarget(*provider, settings, receiver, text);
    if (!client.Connect(host, port, kConnectTimeoutMs))
    {
        const CQVSocketSSL::Failure failure = client.GetTlsFailure();
        const bool refused = failure == CQVSocketSSL::Failure::Untrusted || failure == CQVSocketSSL::Failure::Refused;
        return {refused ? Refused : Unreachable, gateway, refused ? "TLS" : ""};
    }
    if (!client.SendGet(target))
        return {Unreachable, gateway};
    QV_DEBUG("sms", "%s", MaskSecrets(target).c_str());

    CQVBuffer response;
    if (!client.WaitResponse(response, kResponseTimeoutMs))
        return {client.HasError() ? Unreachable : Unanswered, gateway}; // a silence may be a slow gateway that took it
    QV_DEBUG("sms", "%s", response.ToString().c_str());
    if (provider->isAccepted(response))
        return {Delivered, gateway};
    const int status = CQVHTTPClient::GetStatusCode(response);
    return {Refused, gateway, status == kHttpOk ? "" : "HTTP " + std::to_string(status)};
}

} // namespace

void CQVSMS::SetAuthentication(std::string_view account, std::string_view user, std::string_view password)
{
    const auto settings = m_settings.Lock();
    settings->account = account;
    settings->user = user;
    settings->password = password;
}

bool CQVSMS::UsesAccount(int32_t provider)
{
    return Uses(provider, "{account}");
}

bool CQVSMS::UsesSender(int32_t provider)
{
    return Uses(provider, "{sender}");
}

bool CQVSMS::UsesReceiver(int32_t provider)
{
    return provider != kKeyProvider;
}

std::string CQVSMS::GetAccountLabel(int32_t /*provider*/)
{
    return Translate("Compte :");
}

std::string CQVSMS::GetUserLabel(int32_t provider)
{
    return Translate(provider == kKeyProvider ? "Identifiant :" : "Utilisateur :");
}

std::string CQVSMS::GetPasswordLabel(int32_t provider)
{
    return Translate(provider == kKeyProvider ? "Clé d'identification :" : "Mot de passe :");
}

void CQVSMS::Reset()
{
    m_settings.Set({});
    m_queue.Clear();
    m_overflow.Report();
}

void CQVSMS::Start()
{
    if (m_thread.IsStarted())
        return;
    QV_INFO("sms", "start");
    m_nextBatch.Start(kBatchPeriodMs);
    m_thread.WakeOn(m_queue.GetWakeSource());
    m_thread.SetIdleTimeout(platform::kWaitForever); // each step names the next batch
    m_thread.Start();
}

void CQVSMS::Stop()
{
    if (!m_thread.IsStarted())
        return;
    m_thread.Stop();
    m_overflow.Report();
    std::vector<std::string> unsent = TakeSubjects(m_queue);
    if (m_inHand)
        unsent.insert(unsent.begin(), m_inHand->GetSubject());
    DropInHand();
    m_retry.Forget();
    m_overflow.ReportUnsent(unsent, std::to_string(unsent.size()) + " message(s) still unsent");
    QV_INFO("sms", "stop");
}

void CQVSMS::QueueMessage(const CQVMessage& message)
{
    QueueCopy(m_queue, message, "sms", m_overflow);
}

bool CQVSMS::SendMessage(const CQVMessage& message) const
{
    const TSettings settings = m_settings.Get();
    bool allSent = true;
    for (const auto& receiver : message.GetReceivers())
        allSent &= SendToReceiver(settings, message, receiver.address).outcome == CQVDeliveryRetry::Outcome::Delivered;
    return allSent;
}

CQVSMS::TAttempt CQVSMS::SendToReceiver(const TSettings& settings, const CQVMessage& message, const std::string& receiver)
{
    QV_INFO("sms", "send message to %s", receiver.c_str());
    TAttempt attempt = SendToGateway(settings, receiver, message.GetText());
    if (attempt.outcome != CQVDeliveryRetry::Outcome::Delivered)
        QV_INFO("sms", "message to %s not sent, by %s", receiver.c_str(), attempt.gateway.c_str());
    return attempt;
}

// Each receiver of the message in hand is an alert of its own, reached in turn: one that is given up leaves its record, which
// names the message's subject and the receiver, and the next is tried at once. The message stays in hand, ahead of the queue,
// while one of its receivers waits for another attempt.
void CQVSMS::SendInHand()
{
    const TSettings settings = m_settings.Get();
    const std::vector<CQVMessage::TReceiver>& receivers = m_inHand->GetReceivers();
    for (; m_nextReceiver < receivers.size() && !m_thread.IsStopRequested(); ++m_nextReceiver)
    {
        const std::string& receiver = receivers[m_nextReceiver].address;
        const TAttempt attempt = SendToReceiver(settings, *m_inHand, receiver);
        if (m_retry.KeepsAfter(attempt.outcome, m_inHand->GetSubject(), receiver, attempt.detail))
            return;
    }
    if (m_nextReceiver == receivers.size())
        DropInHand();
}

void CQVSMS::DropInHand()
{
    m_inHand.reset();
    m_nextReceiver = 0;
}

bool CQVSMS::ThreadStep()
{
    if (!m_queue.IsFull())
        m_overflow.Report();
    if (!m_inHand)
    {
        if (m_nextBatch.IsExpired())
            m_inHand = m_queue.Pop();
        if (!m_inHand)
        {
            if (m_nextBatch.IsExpired())
                m_nextBatch.Restart();
            m_thread.WakeWithinClock(m_nextBatch.GetRemaining());
            return false;
        }
    }
    if (!m_retry.IsDue())
    {
        m_thread.WakeWithinClock(m_retry.GetRemaining());
        return false;
    }
    SendInHand();
    return true;
}

void CQVSMS::Exchange(SettingsArchive& archive)
{
    if (archive.IsLoading())
        Reset();
    archive.Section(
        {"SMS", "sms"},
        [&] {
            const auto settings = m_settings.Lock();
            archive.Value({"PROVIDER", "provider"}, settings->provider);
            archive.Value({"AUTH_ACCOUNT", "account"}, settings->account);
            archive.Value({"AUTH_USER", "user"}, settings->user);
            archive.Value({"AUTH_PASSWORD", "password"}, settings->password, SettingsArchive::Scrambling::InBoth);
            archive.Value({"SENDER", "sender-phone"}, settings->sender);
        },
        SettingsArchive::Placement::Replace);
}
