#include "Pages/Site/SitePages.h"

#include "Pages/TextRules.h"
#include "Site/QVCalendar.h"
#include "Site/QVContact.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/QVStaticCalendar.h"

namespace
{

struct TDisplay
{
    std::string_view text; // not translated
    int rowsPerHour;
};

constexpr TDisplay kDisplays[] = {{"Heure", 1}, {"Demi-heure", 2}, {"Quart d'heure", 4}}; // translated on display

} // namespace

CQVPropPageCalendar::CQVPropPageCalendar(CQVListCalendar& calendars) : CQVMyPropertyPage(kObjectPage), m_calendars(calendars)
{
    Form form(this);
    Form group = form.AddGroup("Calendrier");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    m_display = group.AddCombo("display", "Affichage :", {}, [this] { m_week->SetSlotsPerHour(int(m_display->GetValue(1))); });
    for (const TDisplay& display : kDisplays)
        m_display->AddItem(display.text, display.rowsPerHour);
    m_display->setCurrentIndex(0);
    m_week = group.Add<CQVStaticCalendar>("week", {});
    m_week->Setup(MakeColor(120, 120, 120), MakeColor(40, 200, 40));
}

void CQVPropPageCalendar::SetObject(const CQVTreeObject& node)
{
    m_calendar = FindObject<CQVCalendar>(node);
    Fill();
}

bool CQVPropPageCalendar::Store()
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return Refuse(refusal);
    m_calendar->SetName(m_name->GetText());
    m_calendar->CopyFrom(m_week->GetCalendar());
    return true;
}

bool CQVPropPageCalendar::Delete(CQVObject* object)
{
    return m_calendars.Delete(dynamic_cast<CQVCalendar*>(object));
}

void CQVPropPageCalendar::Fill()
{
    m_name->SetText(m_calendar->GetName());
    m_week->Enable(true);
    m_week->GetCalendar().CopyFrom(*m_calendar);
    m_week->Refresh();
}

CQVPropPageContact::CQVPropPageContact(CQVListContact& contacts) : CQVMyPropertyPage(kObjectPage), m_contacts(contacts)
{
    Form form(this);
    Form group = form.AddGroup("Contact");
    m_name = group.AddEdit("name", "Nom :", [this] { ShowName(); });
    m_firstName = group.AddEdit("firstName", "Prénom :", [this] { ShowName(); });
    m_phone = group.AddEdit("phone", "Téléphone :");
    m_mail = group.AddEdit("mail", "Adresse email :");
    m_description = group.Add<CQVMultiLineEdit>("description", "Description :");
}

void CQVPropPageContact::SetObject(const CQVTreeObject& node)
{
    m_contact = FindObject<CQVContact>(node);
    Fill();
}

bool CQVPropPageContact::Delete(CQVObject* object)
{
    return m_contacts.Delete(dynamic_cast<CQVContact*>(object));
}

void CQVPropPageContact::Fill()
{
    m_name->SetText(m_contact->GetName());
    m_firstName->SetText(m_contact->GetFirstName());
    m_phone->SetText(m_contact->GetPhone());
    m_mail->SetText(m_contact->GetMail());
    m_description->setPlainText(ShowMultiLine(m_contact->GetDescription()));
}

bool CQVPropPageContact::Store()
{
    std::string_view refusal = FindNameRefusal(m_name->text());
    if (refusal.empty() && !AreWindows1252({m_firstName, m_phone, m_mail, m_description}))
        refusal = kUnsupportedText;
    if (!refusal.empty())
        return Refuse(refusal);
    m_contact->SetName(m_name->GetText());
    m_contact->SetFirstName(m_firstName->GetText());
    m_contact->SetPhone(m_phone->GetText());
    m_contact->SetMail(m_mail->GetText());
    m_contact->SetDescription(ReadMultiLine(m_description->toPlainText()));
    return true;
}

void CQVPropPageContact::ShowName()
{
    CQVContact scratch;
    scratch.SetName(m_name->GetText());
    scratch.SetFirstName(m_firstName->GetText());
    GetHost().SetSelectedItemText(scratch.GetDisplayName());
}
