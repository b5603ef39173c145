#include "Pages/Automaton/QVPropPageAlertMail.h"

#include "Site/QVContact.h"

CQVPropPageAlertMail::CQVPropPageAlertMail(const TLogicModules& modules) : AlertGatePage(modules, "Alerte email/sms")
{
    Form message = Group().AddGroup("email/sms");
    m_subject = message.AddEdit("subject", "Sujet :");
    m_message = message.Add<CQVMultiLineEdit>("message", "Message :");
    m_recipients = std::make_unique<RecipientList>(message);
}

void CQVPropPageAlertMail::OnBound(CQVPorteMAILALERT& gate)
{
    m_recipients->SetAlert(gate, GetModules().contacts);
}

void CQVPropPageAlertMail::FillOwn(const TLogicModules& /*modules*/, const CQVPorteMAILALERT& gate)
{
    m_subject->SetText(gate.GetSubject());
    m_message->setPlainText(ShowMultiLine(gate.GetMessage()));
}

std::string_view CQVPropPageAlertMail::FindOwnRefusal() const
{
    if (m_subject->text().isEmpty())
        return "Le sujet ne doit pas être vide.";
    if (m_message->toPlainText().isEmpty())
        return "Le message ne doit pas être vide.";
    if (!AreWindows1252({m_subject, m_message}))
        return kUnsupportedText;
    return {};
}

void CQVPropPageAlertMail::StoreOwn(CQVPorteMAILALERT& gate)
{
    gate.SetSubject(m_subject->GetText());
    gate.SetMessage(ReadMultiLine(m_message->toPlainText()));
}
