#include "Pages/Communication/QVPropPageCommunication.h"

#include "App/QVMyApp.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Pages/PortValidator.h"
#include "Pages/TextRules.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"

#include <QApplication>

namespace
{

constexpr std::string_view kRecipientHint = "Entrez un contact...";
constexpr std::string_view kCredentialsMissing = "Vous devez saisir un nom d'utilisateur et un mot de passe.";

struct TSecurity
{
    MailSecurity code;
    std::string_view text; // not translated
    std::string_view port;
};

constexpr TSecurity kSecurities[] = {
    {MailSecurity::None, "Aucune", "25"}, {MailSecurity::StartTls, "STARTTLS", "587"}, {MailSecurity::Tls, "SSL/TLS", "465"}};

constexpr std::pair<MailError, std::string_view> kMailErrors[] = {
    {MailError::Connection, "Impossible. Le serveur ne répond pas."},
    {MailError::Hello, "Impossible. Le serveur n'est pas compatible."},
    {MailError::Authentication, "Impossible. Les informations d'authentification sont incorrectes."},
    {MailError::Sender, "Impossible. Une des adresses email saisies est invalide."},
    {MailError::Handshake, "Impossible. Le serveur n'est pas compatible SSL."},
    {MailError::StartTls, "Impossible. Le serveur n'est pas compatible TLS."},
    {MailError::Certificate, "Impossible. Le certificat du serveur n'est pas reconnu."}};

std::string_view DescribeMailError(MailError error)
{
    for (const auto& [code, text] : kMailErrors)
    {
        if (code == error)
            return text;
    }
    return "Impossible. Une erreur a été rencontrée lors de l'envoi du message.";
}

// The providers that the list offers; another stored code is kept as it is.
constexpr std::pair<int32_t, std::string_view> kProviders[] = {{0, "OVH"}, {2, "Free"}, {3, "SMS ExtraPro"}}; // not translated

// A provider whose request names no receiver still needs one receiver for its one request.
constexpr std::string_view kImplicitReceiver = "-";

template <class Service>
Service& GetService(std::string_view name)
{
    return *FindModule<Service>(name);
}

// The hint is the field's content, which the first click empties.
class RecipientEdit final : public CQVEdit
{
protected:
    void focusInEvent(QFocusEvent* event) override
    {
        clear();
        CQVEdit::focusInEvent(event);
    }
};

// The operator waits before the wait cursor, and a test mail need not wait the minutes that an alert may.
constexpr uint32_t kTestFinalReplyTimeoutMs = 30'000;

// The tests wait on the network for seconds.
template <class Send>
bool SendWithWaitCursor(Send send)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool sent = send();
    QApplication::restoreOverrideCursor();
    return sent;
}

} // namespace

CQVPropPageMail::CQVPropPageMail() : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    Form settings = form.AddGroup("Paramètres");
    m_server = settings.AddEdit("server", "Serveur SMTP :");
    m_port = settings.AddNumber("port", "Port :");
    m_port->setValidator(MakeChild<PortValidator>(m_port));
    m_authentication = settings.AddCheck("authentication", "Authentification requise", [this] { UpdateAuthFields(); });
    m_user = settings.AddEdit("user", "Utilisateur :");
    m_password = settings.AddPassword("password", "Mot de passe :");
    m_security = settings.AddCombo("security", "Sécurité de la connexion :", {}, [this] { OnSecurityChosen(); });
    for (const TSecurity& security : kSecurities)
        m_security->AddItem(security.text, static_cast<int64_t>(security.code));
    Form sender = form.AddGroup("Expéditeur");
    m_senderName = sender.AddEdit("senderName", "Nom :");
    m_senderAddress = sender.AddEdit("senderAddress", "Adresse :");
    Form test = form.AddRow();
    test.AddButton(
        "test", "Test", [this] { OnTest(); }, "mail");
    m_recipient = test.Add<RecipientEdit>("recipient", {});
    form.AddStretch();
}

void CQVPropPageMail::Fill()
{
    const auto& mail = GetService<CQVMail>("CQVMail");
    m_recipient->SetText(Translate(kRecipientHint));
    m_server->SetText(mail.GetServer());
    m_port->SetNumber(mail.GetPort());
    m_authentication->setChecked(mail.GetAuthRequired());
    m_user->SetText(mail.GetUser());
    m_password->SetText(mail.GetPassword());
    m_security->SelectValue(static_cast<int64_t>(mail.GetSecurity()));
    m_senderName->SetText(mail.GetSenderName());
    m_senderAddress->SetText(mail.GetSenderAddress());
    UpdateAuthFields();
}

bool CQVPropPageMail::Store()
{
    ConfigureSender(GetService<CQVMail>("CQVMail"));
    return true;
}

// Authentication off also turns the security off, whatever the list shows.
void CQVPropPageMail::ConfigureSender(CQVMail& sender) const
{
    sender.SetServer(m_server->GetText(), static_cast<uint16_t>(m_port->GetNumber()));
    sender.SetSecurity(static_cast<MailSecurity>(m_security->GetValue()));
    sender.SetAuthentication(m_authentication->isChecked(), m_user->GetText(), m_password->GetText());
    sender.SetSender(m_senderName->GetText(), m_senderAddress->GetText());
}

void CQVPropPageMail::UpdateAuthFields()
{
    const bool required = m_authentication->isChecked();
    for (QWidget* field : std::initializer_list<QWidget*>{m_user, m_password, m_security})
        EnableField(field, required);
    if (!required)
    {
        m_user->clear();
        m_password->clear();
    }
}

void CQVPropPageMail::OnSecurityChosen()
{
    for (const TSecurity& security : kSecurities)
    {
        if (static_cast<int64_t>(security.code) == m_security->GetValue())
            m_port->SetText(security.port);
    }
}

// A test needs a server, the credentials that it is told to use, and an address to write to.
bool CQVPropPageMail::CheckTestFields()
{
    if (m_server->text().trimmed().isEmpty())
        return Refuse("Aucun serveur de messagerie n'est défini.");
    if (m_authentication->isChecked() && (m_user->text().isEmpty() || m_password->text().isEmpty()))
        return Refuse(kCredentialsMissing);
    if (!m_recipient->text().contains(u'@'))
        return Refuse("Saisissez l'adresse email à laquelle envoyer le message de test.", m_recipient);
    return true;
}

void CQVPropPageMail::OnTest()
{
    if (!CheckTestFields())
        return;
    CQVMail sender;
    ConfigureSender(sender);
    CQVMessage message;
    message.SetSubject("Test"); // not translated
    message.SetText("Test OK"); // not translated
    message.AddReceiver(m_recipient->GetText());
    if (SendWithWaitCursor([&] { return sender.SendNow(message, kTestFinalReplyTimeoutMs); }))
        ShowMessage(this, "L'email a été envoyé avec succès.", MessageKind::Information);
    else
        ShowMessage(this, DescribeMailError(sender.GetLastError()));
}

CQVPropPageSMS::CQVPropPageSMS() : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    Form settings = form.AddGroup("Paramètres");
    m_provider = settings.AddNameCombo("provider", "Fournisseur :", [this] { UpdateProviderFields(); });
    for (const auto& [code, name] : kProviders)
        m_provider->AddItem(name, code);
    m_user = settings.AddEdit("user", "Utilisateur :");
    m_password = settings.AddPassword("password", "Mot de passe :");
    m_account = settings.AddEdit("account", "Compte :");
    m_sender = settings.AddEdit("sender", "Expéditeur :");
    Form test = form.AddRow("Destinataire :");
    m_recipient = test.Add<RecipientEdit>("recipient", {});
    test.AddButton(
        "test", "Test", [this] { OnTest(); }, "phone");
    form.AddStretch();
}

void CQVPropPageSMS::Fill()
{
    const auto& sms = GetService<CQVSMS>("CQVSMS");
    m_recipient->SetText(Translate(kRecipientHint));
    m_account->SetText(sms.GetAccount());
    m_user->SetText(sms.GetUser());
    m_password->SetText(sms.GetPassword());
    m_storedProvider = sms.GetProvider();
    if (!m_provider->SelectValue(m_storedProvider))
        m_provider->setCurrentIndex(-1);
    m_sender->SetText(sms.GetSender());
    UpdateProviderFields();
}

bool CQVPropPageSMS::Store()
{
    auto& sms = GetService<CQVSMS>("CQVSMS");
    ConfigureSender(sms);
    m_storedProvider = sms.GetProvider();
    return true;
}

std::optional<int32_t> CQVPropPageSMS::GetChosenProvider() const
{
    if (m_provider->currentIndex() < 0)
        return std::nullopt;
    return static_cast<int32_t>(m_provider->GetValue());
}

int32_t CQVPropPageSMS::GetProvider() const
{
    return GetChosenProvider().value_or(m_storedProvider);
}

void CQVPropPageSMS::ConfigureSender(CQVSMS& sender) const
{
    sender.SetAuthentication(m_account->GetText(), m_user->GetText(), m_password->GetText());
    sender.SetProvider(GetProvider());
    sender.SetSender(m_sender->GetText());
}

// The fields are only enabled or disabled: all of them are stored.
void CQVPropPageSMS::UpdateProviderFields()
{
    const int32_t provider = GetProvider();
    EnableField(m_account, CQVSMS::UsesAccount(provider));
    EnableField(m_sender, CQVSMS::UsesSender(provider));
    EnableField(m_recipient, CQVSMS::UsesReceiver(provider));
    SetPlainText(GetFieldLabel(m_user), CQVSMS::GetUserLabel(provider));
    SetPlainText(GetFieldLabel(m_password), CQVSMS::GetPasswordLabel(provider));
    SetPlainText(GetFieldLabel(m_account), CQVSMS::GetAccountLabel(provider));
}

// A test needs the credentials, and the sender and recipient that the provider asks for; the recipient's hint is none.
bool CQVPropPageSMS::CheckTestFields()
{
    const int32_t provider = GetProvider();
    if (m_user->text().isEmpty() || m_password->text().isEmpty())
        return Refuse(kCredentialsMissing);
    if (CQVSMS::UsesSender(provider) && m_sender->text().isEmpty())
        return Refuse("Impossible. Aucun émetteur n'a été déclaré.", m_sender);
    if (CQVSMS::UsesReceiver(provider) && (m_recipient->text().isEmpty() || m_recipient->text().contains(QStringLiteral("..."))))
        return Refuse("Impossible. Aucun destinataire n'a été déclaré.", m_recipient);
    return true;
}

void CQVPropPageSMS::OnTest()
{
    if (!CheckTestFields())
        return;
    const bool needsRecipient = CQVSMS::UsesReceiver(GetProvider());
    CQVSMS sender;
    ConfigureSender(sender);
    CQVMessage message;
    message.SetText("Test OK"); // not translated
    message.AddReceiver(needsRecipient ? m_recipient->GetText() : std::string(kImplicitReceiver));
    if (SendWithWaitCursor([&] { return sender.SendMessage(message); }))
        ShowMessage(this, "Le sms a été envoyé avec succès.", MessageKind::Information);
    else
        ShowMessage(this, "Erreur lors de l'envoie du sms !");
}

CQVPropPageCommunication::CQVPropPageCommunication() : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    m_tabs = form.AddTabs("services");
    m_mail = MakeChild<CQVPropPageMail>();
    m_sms = MakeChild<CQVPropPageSMS>();
    m_tabs->addTab(m_mail, GetIcon("mail"), ToQString("email"));
    m_tabs->addTab(m_sms, GetIcon("phone"), ToQString("sms"));
    SetTranslated(*m_tabs->tabBar(), false);
}

void CQVPropPageCommunication::Fill()
{
    m_mail->Fill();
    m_sms->Fill();
    m_tabs->setCurrentIndex(m_shownTab);
}

bool CQVPropPageCommunication::Store()
{
    m_shownTab = m_tabs->currentIndex();
    std::ignore = m_mail->Store();
    std::ignore = m_sms->Store();
    return true;
}
