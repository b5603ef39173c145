#include "Pages/Communication/NotificationPages.h"

#include "Alarm/QVFTPAlert.h"
#include "App/QVMyApp.h"
#include "Network/QVPortManager.h"
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "Pages/PortValidator.h"
#include "Pages/TextRules.h"

namespace
{

struct TMethod
{
    CQVHTTPNotifyOut::Method code;
    std::string_view text; // not translated
    bool hasContent;
};

constexpr TMethod kMethods[] = {{CQVHTTPNotifyOut::Method::Get, "GET", false},
                                {CQVHTTPNotifyOut::Method::Post, "POST", true},
                                {CQVHTTPNotifyOut::Method::Put, "PUT", true},
                                {CQVHTTPNotifyOut::Method::Delete, "DELETE", false}};

constexpr std::string_view kContentTypes[] = {"text/plain", "text/xml", "application/x-www-form-urlencoded"};

const TMethod* FindMethod(int64_t code)
{
    const auto found = std::ranges::find(kMethods, code, [](const TMethod& method) { return static_cast<int64_t>(method.code); });
    return found == std::end(kMethods) ? nullptr : found;
}

} // namespace

CQVPropPageListTCPServers::CQVPropPageListTCPServers(CQVTCPNotifyServer& server, TServerSettings& settings)
    : CQVMyPropertyPage({.apply = true, .add = true}), m_server(server), m_settings(settings)
{
    Form form(this);
    Form group = form.AddGroup("Serveur de notifications TCP");
    m_active = group.AddCheck("active", "Activer le serveur de notification", [this] { OnEnableClicked(); });
    m_port = group.AddNumber("port", "Port :", "1 - 65535");
    m_port->setValidator(MakeChild<PortValidator>(m_port));
}

void CQVPropPageListTCPServers::SetObject(const CQVTreeObject& /*node*/)
{
    Fill();
}

void CQVPropPageListTCPServers::Fill()
{
    m_active->setChecked(m_settings.notificationActive);
    OnEnableClicked();
}

void CQVPropPageListTCPServers::OnEnableClicked()
{
    EnableField(m_port, m_active->isChecked());
    if (m_active->isChecked())
        m_port->SetNumber(m_server.GetPort());
    else
        m_port->clear();
}

std::string_view CQVPropPageListTCPServers::FindRefusal() const
{
    if (!m_active->isChecked())
        return {};
    if (m_port->text().isEmpty())
        return "Le numéro de port ne doit pas être vide.";
    const auto port = static_cast<uint16_t>(m_port->GetNumber());
    if (port == 0)
        return "Le port TCP doit être compris entre 1 et 65535.";
    const bool heldBefore = m_settings.notificationActive;
    if (GetPortManager().IsReserved(port, heldBefore ? m_server.GetPort() : 0))
        return "Le port est déjà utilisé.";
    if (!CQVPortManager::IsTCPPortFree(port))
        return "Le numéro de port saisi est déjà utilisé par une autre application.";
    return {};
}

// The application reserves the listening ports of all its modules anew from the settings.
bool CQVPropPageListTCPServers::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal, m_port);
    m_settings.notificationActive = m_active->isChecked();
    if (m_active->isChecked())
        m_server.SetPort(static_cast<uint16_t>(m_port->GetNumber()));
    GetApplication().RefreshLists();
    return true;
}

CQVObject* CQVPropPageListTCPServers::Add()
{
    CQVTCPNotifyIn* input = m_server.AddNew();
    input->SetName(Translate("Nouvelle notification"));
    return input;
}

CQVPropPageTCPServer::CQVPropPageTCPServer(CQVTCPNotifyServer& server) : CQVMyPropertyPage(kObjectPage), m_server(server)
{
    Form form(this);
    Form group = form.AddGroup("Notification TCP");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    m_message = group.AddEdit("message", "Message :");
    m_close = group.AddCheck("close", "Fermer la connexion à réception de la notification");
}

void CQVPropPageTCPServer::SetObject(const CQVTreeObject& node)
{
    m_input = FindObject<CQVTCPNotifyIn>(node);
    Fill();
}

void CQVPropPageTCPServer::Fill()
{
    m_name->SetText(m_input->GetName());
    m_message->SetText(m_input->GetMessage());
    m_close->setChecked(m_input->GetClose());
}

// An empty message matches every block.
bool CQVPropPageTCPServer::Store()
{
    std::string_view refusal = FindNameRefusal(m_name->text());
    if (refusal.empty() && !IsWindows1252(m_message->text()))
        refusal = kUnsupportedText;
    if (!refusal.empty())
        return Refuse(refusal);
    m_input->SetName(m_name->GetText());
    m_input->SetMessage(m_message->GetText());
    m_input->SetClose(m_close->isChecked());
    return true;
}

bool CQVPropPageTCPServer::Delete(CQVObject* object)
{
    return m_server.Delete(dynamic_cast<CQVTCPNotifyIn*>(object));
}

CQVPropPageTCPNotificationClient::CQVPropPageTCPNotificationClient(CQVTCPNotifyClient& notifications)
    : CQVMyPropertyPage(kObjectPage), m_notifications(notifications)
{
    Form form(this);
    Form group = form.AddGroup("Notification TCP");
    m_endpoint.emplace(group, [this] { GetHost().SetSelectedItemText(m_endpoint->GetName()); });
    m_message = group.Add<CQVMultiLineEdit>("message", "Message :");
    m_message->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CQVPropPageTCPNotificationClient::SetObject(const CQVTreeObject& node)
{
    m_output = FindObject<CQVTCPNotifyOut>(node);
    Fill();
}

void CQVPropPageTCPNotificationClient::Fill()
{
    m_endpoint->Fill(*m_output);
    m_message->setPlainText(ShowMultiLine(m_output->GetMessage()));
}

std::string_view CQVPropPageTCPNotificationClient::FindRefusal() const
{
    if (const std::string_view refusal = m_endpoint->FindRefusal(); !refusal.empty())
        return refusal;
    return m_endpoint->AreWindows1252({m_message}) ? std::string_view() : kUnsupportedText;
}

bool CQVPropPageTCPNotificationClient::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal);
    m_endpoint->Store(*m_output);
    m_output->SetMessage(ReadMultiLine(m_message->toPlainText()));
    return true;
}

bool CQVPropPageTCPNotificationClient::Delete(CQVObject* object)
{
    return m_notifications.Delete(dynamic_cast<CQVTCPNotifyOut*>(object));
}

CQVPropPageHTTPNotificationClient::CQVPropPageHTTPNotificationClient(CQVHTTPNotifyClient& notifications)
    : CQVMyPropertyPage(kObjectPage), m_notifications(notifications)
{
    Form form(this);
    Form group = form.AddGroup("Notification HTTP");
    m_endpoint.emplace(group, [this] { GetHost().SetSelectedItemText(m_endpoint->GetName()); });
    m_authentication = group.AddCheck("authentication", "Authentification requise", [this] { EnableFields(); });
    m_endpoint->AddLogin(group);
    m_method = group.AddNameCombo("method", "Méthode :", [this] { EnableFields(); });
    for (const TMethod& method : kMethods)
        m_method->AddItem(method.text, static_cast<int64_t>(method.code));
    m_request = group.AddEdit("request", "Requête :");
    m_contentType = group.AddNameCombo("contentType", "Type de contenu :");
    m_contentType->setEditable(true);
    for (const std::string_view type : kContentTypes)
        m_contentType->AddItem(type);
    m_content = group.Add<CQVMultiLineEdit>("content", "Contenu :");
    m_content->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CQVPropPageHTTPNotificationClient::SetObject(const CQVTreeObject& node)
{
    m_output = FindObject<CQVHTTPNotifyOut>(node);
    Fill();
}

void CQVPropPageHTTPNotificationClient::Fill()
{
    m_endpoint->Fill(*m_output);
    m_authentication->setChecked(m_output->GetAuthentication());
    m_storedMethod = static_cast<int64_t>(m_output->GetMethod());
    if (!m_method->SelectValue(m_storedMethod))
        m_method->setCurrentIndex(-1);
    m_request->SetText(m_output->GetRequest());
    m_contentType->setEditText(ToQString(m_output->GetContentType()));
    m_content->setPlainText(ShowMultiLine(m_output->GetContent()));
    EnableFields();
}

// A method that the list does not offer is kept, and leaves the content as it was.
void CQVPropPageHTTPNotificationClient::EnableFields()
{
    m_endpoint->EnableLogin(m_authentication->isChecked());
    if (const TMethod* method = FindMethod(m_method->GetValue(m_storedMethod)))
    {
        EnableField(m_contentType, method->hasContent);
        EnableField(m_content, method->hasContent);
    }
}

std::string_view CQVPropPageHTTPNotificationClient::FindRefusal() const
{
    if (const std::string_view refusal = m_endpoint->FindRefusal(); !refusal.empty())
        return refusal;
    if (m_authentication->isChecked() && !m_endpoint->HasUser())
        return "L'utilisateur ne doit pas être vide.";
    const TMethod* method = FindMethod(m_method->GetValue(m_storedMethod));
    if (method && method->hasContent && m_contentType->currentText().isEmpty())
        return "Le type de contenu ne doit pas être vide.";
    const bool supported = m_endpoint->AreWindows1252({m_request, m_content}) && IsWindows1252(m_contentType->currentText());
    return supported ? std::string_view() : kUnsupportedText;
}

bool CQVPropPageHTTPNotificationClient::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal);
    m_endpoint->Store(*m_output);
    m_output->SetAuthentication(m_authentication->isChecked(), m_endpoint->GetUser(), m_endpoint->GetPassword());
    m_output->SetMethod(static_cast<CQVHTTPNotifyOut::Method>(m_method->GetValue(m_storedMethod)));
    m_output->SetRequest(m_request->GetText());
    m_output->SetContentType(FromQString(m_contentType->currentText()));
    m_output->SetContent(ReadMultiLine(m_content->toPlainText()));
    return true;
}

bool CQVPropPageHTTPNotificationClient::Delete(CQVObject* object)
{
    return m_notifications.Delete(dynamic_cast<CQVHTTPNotifyOut*>(object));
}

CQVPropPageFTPClient::CQVPropPageFTPClient(CQVListFTPAlert& destinations)
    : CQVMyPropertyPage(kObjectPage), m_destinations(destinations)
{
    Form form(this);
    Form group = form.AddGroup("Paramètres FTP");
    m_endpoint.emplace(group, [this] { GetHost().SetSelectedItemText(m_endpoint->GetName()); });
    m_endpoint->AddLogin(group);
    m_path = group.AddEdit("path", "Chemin :");
    m_createPath = group.AddCheck("createPath", "Créer le répertoire si inexistant");
}

void CQVPropPageFTPClient::SetObject(const CQVTreeObject& node)
{
    m_destination = FindObject<CQVFTPAlert>(node);
    Fill();
}

void CQVPropPageFTPClient::Fill()
{
    m_endpoint->Fill(*m_destination);
    m_path->SetText(m_destination->GetPath());
    m_createPath->setChecked(m_destination->GetCreatePath());
}

std::string_view CQVPropPageFTPClient::FindRefusal() const
{
    if (const std::string_view refusal = m_endpoint->FindRefusal(); !refusal.empty())
        return refusal;
    if (m_path->text().isEmpty())
        return "Le chemin ne doit pas être vide.";
    return m_endpoint->AreWindows1252({m_path}) ? std::string_view() : kUnsupportedText;
}

bool CQVPropPageFTPClient::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal);
    m_endpoint->Store(*m_destination);
    m_destination->SetUser(m_endpoint->GetUser());
    m_destination->SetPassword(m_endpoint->GetPassword());
    m_destination->SetPath(m_path->GetText());
    m_destination->SetCreatePath(m_createPath->isChecked());
    return true;
}

bool CQVPropPageFTPClient::Delete(CQVObject* object)
{
    return m_destinations.Delete(dynamic_cast<CQVFTPAlert*>(object));
}
