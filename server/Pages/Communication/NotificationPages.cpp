#include "Pages/Communication/NotificationPages.h"

#include "App/QVMyApp.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "Pages/PortValidator.h"
#include "Pages/TextRules.h"
#include "Toolkit/Prompts.h"

namespace
{

bool Refuse(QWidget* page, std::string_view refusal)
{
    if (refusal.empty())
        return false;
    ShowMessage(page, refusal);
    return true;
}

} // namespace

CQVPropPageTCPServer::CQVPropPageTCPServer() : CQVMyPropertyPage(kObjectPage)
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
bool CQVPropPageTCPServer::Apply(bool write)
{
    if (!write)
    {
        Fill();
        return true;
    }
    std::string_view refusal = FindNameRefusal(m_name->text());
    if (refusal.empty() && !IsWindows1252(m_message->text()))
        refusal = kUnsupportedText;
    if (Refuse(this, refusal))
        return false;
    m_input->SetName(m_name->GetText());
    m_input->SetMessage(m_message->GetText());
    m_input->SetClose(m_close->isChecked());
    return true;
}

bool CQVPropPageTCPServer::Delete(CQVObject* object)
{
    return GetApplication().GetTCPNotifyServer().Delete(dynamic_cast<CQVTCPNotifyIn*>(object));
}

CQVPropPageTCPNotificationClient::CQVPropPageTCPNotificationClient() : CQVMyPropertyPage(kObjectPage)
{
    Form form(this);
    Form group = form.AddGroup("Notification TCP");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    m_address = group.AddEdit("address", "Adresse :");
    m_port = group.AddNumber("port", "Port :");
    m_port->setValidator(MakeChild<PortValidator>(m_port));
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
    m_name->SetText(m_output->GetName());
    m_address->SetText(m_output->GetAddress());
    m_port->SetNumber(m_output->GetPort());
    m_message->setPlainText(ShowMultiLine(m_output->GetMessage()));
}

std::string_view CQVPropPageTCPNotificationClient::FindRefusal() const
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return refusal;
    if (m_address->text().isEmpty())
        return "L'adresse ne doit pas être vide.";
    if (m_port->text().isEmpty())
        return "Le port ne doit pas être vide.";
    return AreWindows1252({m_address, m_message}) ? std::string_view() : kUnsupportedText;
}

bool CQVPropPageTCPNotificationClient::Apply(bool write)
{
    if (!write)
    {
        Fill();
        return true;
    }
    if (Refuse(this, FindRefusal()))
        return false;
    m_output->SetName(m_name->GetText());
    m_output->SetAddress(m_address->GetText());
    m_output->SetPort(static_cast<uint16_t>(m_port->GetNumber()));
    m_output->SetMessage(ReadMultiLine(m_message->toPlainText()));
    return true;
}

bool CQVPropPageTCPNotificationClient::Delete(CQVObject* object)
{
    return GetApplication().GetTCPNotifyClient().Delete(dynamic_cast<CQVTCPNotifyOut*>(object));
}
