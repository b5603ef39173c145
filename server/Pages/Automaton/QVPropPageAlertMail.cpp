#include "Pages/Automaton/QVPropPageAlertMail.h"

#include "App/QVMyApp.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/QVAutomate.h"
#include "Pages/TextRules.h"
#include "Site/QVContact.h"
#include "Toolkit/Prompts.h"

std::vector<CQVIOBasic*> ListEventPoints(const CQVMyApp& app)
{
    std::vector<CQVIOBasic*> points;
    for (const CQVListIOBasic* list : {&app.GetInputPoints(), &app.GetOutputPoints()})
    {
        for (CQVIOBasic* point : *list)
        {
            if (point->IsLogic())
                points.push_back(point);
        }
    }
    return points;
}

CQVPropPageAlertMail::CQVPropPageAlertMail() : CQVMyPropertyPage(kObjectPage)
{
    Form form(this);
    Form group = form.AddGroup("Alerte email/sms");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(GetGateLabel(*m_gate, m_name->GetText())); });
    m_event = PointChoice(group.AddNameCombo("event", "Evénement :"), PointChoice::kNone);
    m_time = DurationField(group, "time", "Durée de l'événement :");
    m_interAlert = DurationField(group, "interAlert", "Temps entre deux alertes :");
    m_calendar = CalendarChoice(group.AddNameCombo("calendar", "Calendrier :"), "-- pas de calendrier --");
    m_camera = CameraChoice(group.AddNameCombo("camera", "Joindre une image :"));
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
    m_time.Show(m_gate->GetTime());
    m_interAlert.Show(m_gate->GetTimeInterAlert());
    m_event.Fill(ListEventPoints(app));
    m_event.Select(m_gate->GetInput(CQVPorteTEMPOCALENDRIER::kInput)->GetLink());
    m_subject->SetText(m_gate->GetSubject());
    m_message->setPlainText(ShowMultiLine(m_gate->GetMessage()));
    m_calendar.Fill(app);
    m_calendar.Select(m_gate->GetInput(CQVPorteTEMPOCALENDRIER::kCalendar)->GetLink());
    m_camera.Fill(app, m_gate->GetVideo());
}

std::string_view CQVPropPageAlertMail::FindRefusal(bool durationsFit) const
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return refusal;
    if (!m_event.HasSelection())
        return "Vous devez sélectionner un signal.";
    if (m_subject->text().isEmpty())
        return "Le sujet ne doit pas être vide.";
    if (m_message->toPlainText().isEmpty())
        return "Le message ne doit pas être vide.";
    if (!AreWindows1252({m_subject, m_message}))
        return kUnsupportedText;
    return durationsFit ? std::string_view() : DurationField::kTooLarge;
}

bool CQVPropPageAlertMail::Store()
{
    const auto time = m_time.Read();
    const auto interAlert = m_interAlert.Read();
    if (const std::string_view refusal = FindRefusal(time && interAlert); !refusal.empty())
    {
        ShowMessage(this, refusal);
        return false;
    }
    const auto lock = GetApplication().GetAutomate().Lock();
    m_gate->SetName(m_name->GetText());
    m_gate->SetTime(*time);
    m_gate->SetTimeInterAlert(*interAlert);
    m_gate->SetInputLink(CQVPorteTEMPOCALENDRIER::kInput, m_event.GetSelected());
    m_gate->SetSubject(m_subject->GetText());
    m_gate->SetMessage(ReadMultiLine(m_message->toPlainText()));
    m_gate->SetInputLink(CQVPorteTEMPOCALENDRIER::kCalendar, m_calendar.GetSelectedPoint());
    m_gate->SetVideo(m_camera.GetSelected());
    return true;
}
