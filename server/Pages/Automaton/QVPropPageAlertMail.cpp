#include "Pages/Automaton/QVPropPageAlertMail.h"

#include "App/QVMyApp.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/QVAutomate.h"
#include "Pages/TextRules.h"
#include "Site/QVContact.h"
#include "Toolkit/Prompts.h"

CQVPropPageAlertMail::CQVPropPageAlertMail() : CQVMyPropertyPage(kObjectPage)
{
    Form form(this);
    Form group = form.AddGroup("Alerte email/sms");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(GetGateLabel(*m_gate, m_name->GetText())); });
    m_trigger = AlertTriggerFields(group);
    Form message = group.AddGroup("email/sms");
    m_subject = message.AddEdit("subject", "Sujet :");
    m_message = message.Add<CQVMultiLineEdit>("message", "Message :");
    m_recipients = std::make_unique<RecipientList>(message);
}

void CQVPropPageAlertMail::SetObject(const CQVTreeObject& node)
{
    m_gate = FindObject<CQVPorteMAILALERT>(node);
    m_recipients->SetAlert(*m_gate, GetApplication().GetContactList());
    Fill();
}

bool CQVPropPageAlertMail::Apply(bool write)
{
    if (write)
        return Store();
    Fill();
    return true;
}

bool CQVPropPageAlertMail::Delete(CQVObject* object)
{
    return DeleteGate(GetApplication().GetAutomate(), object);
}

void CQVPropPageAlertMail::Fill()
{
    const CQVMyApp& app = GetApplication();
    m_name->SetText(m_gate->GetName());
    m_trigger.Fill(app, *m_gate, m_gate->GetVideo());
    m_subject->SetText(m_gate->GetSubject());
    m_message->setPlainText(ShowMultiLine(m_gate->GetMessage()));
}

std::string_view CQVPropPageAlertMail::FindRefusal() const
{
    for (const std::string_view refusal : {FindNameRefusal(m_name->text()), m_trigger.FindEventRefusal()})
    {
        if (!refusal.empty())
            return refusal;
    }
    if (m_subject->text().isEmpty())
        return "Le sujet ne doit pas être vide.";
    if (m_message->toPlainText().isEmpty())
        return "Le message ne doit pas être vide.";
    if (!AreWindows1252({m_subject, m_message}))
        return kUnsupportedText;
    return m_trigger.FindDurationRefusal();
}

bool CQVPropPageAlertMail::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
    {
        ShowMessage(this, refusal);
        return false;
    }
    const auto lock = GetApplication().GetAutomate().Lock();
    m_gate->SetName(m_name->GetText());
    m_trigger.Store(*m_gate);
    m_gate->SetSubject(m_subject->GetText());
    m_gate->SetMessage(ReadMultiLine(m_message->toPlainText()));
    m_gate->SetVideo(m_trigger.GetCamera());
    return true;
}
