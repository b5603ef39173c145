/*
 * Holds the controls that pages for alert gates share. RecipientList writes mail and SMS choices
 * straight into the alert's contact list and redraws itself from it, with m_selected as the only
 * record of the chosen contact. AlertTriggerFields shows the event, durations, calendar and
 * camera; its two refusal checks tell a page whether the fields can be stored.
 */
#include "Pages/Automaton/AlertFields.h"

#include "Bubble/IO/QVListIO.h"
#include "Pages/Automaton/LogicModules.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Site/QVContact.h"

#include <QScrollBar>

namespace
{

constexpr std::string_view kMark = "X"; // not translated

std::string_view Mark(bool chosen)
{
    return chosen ? kMark : std::string_view();
}

} // namespace

RecipientList::RecipientList(Form& form)
{
    Form column = form.AddColumn();
    column.AddLabel("Destinataire(s) :");
    m_list = column.AddList("recipients", {"Nom", "email", "sms"});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(m_list, &QTreeWidget::itemClicked, m_list, [this](QTreeWidgetItem* row) { OnRowClicked(row); });
    Form choices = column.AddRow();
    m_mail = choices.AddCheck("sendMail", "email", [this] { OnChoiceClicked(); });
    m_sms = choices.AddCheck("sendSms", "sms", [this] { OnChoiceClicked(); });
}

void RecipientList::SetAlert(AlertMessage& alert, const CQVListContact& contacts)
{
    // Both are kept by address and must live as long as the list is in use.
    m_alert = &alert;
    m_contacts = &contacts;
    m_selected = {};
    Fill();
}

AlertMessage::TContact* RecipientList::FindEntry(CQVGUID contact) const
{
    auto& entries = m_alert->GetContactList();
    const auto found = std::ranges::find(entries, contact, &AlertMessage::TContact::guid);
    // Points into the alert's own list, so the answer must not be kept across a change of that
    // list.
    return found == entries.end() ? nullptr : &*found;
}

const CQVContact* RecipientList::FindSelectedContact() const
{
    // Searched anew at each use, so a contact that has since been deleted gives null instead of a
    // stale pointer.
    return m_contacts->FindIf([this](const CQVContact& contact) { return contact.GetGUID() == m_selected; });
}

void RecipientList::Fill()
{
    // Clearing the list loses the scroll position, so it is put back once the rows exist again.
    const int scrolled = m_list->verticalScrollBar()->value();
    m_list->clear();
    for (const auto& contact : *m_contacts)
    {
        const AlertMessage::TContact* entry = FindEntry(contact->GetGUID());
        // A contact without an entry still gets a row, with both marks empty. The GUID stored with
        // the row is what OnRowClicked reads back.
        QTreeWidgetItem* row =
            m_list->AddRow({contact->GetDisplayName(), Mark(entry && entry->sendMail), Mark(entry && entry->sendSMS)},
                           ToQString(contact->GetGUID().ToString()));
        for (const int column : {1, 2})
            row->setTextAlignment(column, Qt::AlignCenter);
        if (contact->GetGUID() == m_selected)
            row->setSelected(true);
    }
    m_list->verticalScrollBar()->setValue(scrolled);

    const CQVContact* selected = FindSelectedContact();
    const AlertMessage::TContact* entry = selected ? FindEntry(selected->GetGUID()) : nullptr;
    // A channel can be ticked only if the contact has the address for it: with a mail address but
    // no phone number, "email" is enabled and "sms" is not.
    m_mail->setEnabled(selected && !selected->GetMail().empty());
    m_sms->setEnabled(selected && !selected->GetPhone().empty());
    m_mail->setChecked(entry && entry->sendMail);
    m_sms->setChecked(entry && entry->sendSMS);
}

void RecipientList::OnRowClicked(QTreeWidgetItem* row)
{
    CQVGUID clicked;
    clicked.FromString(FromQString(row->data(0, Qt::UserRole).toString()));
    if (clicked == m_selected)
        return;
    m_selected = clicked;
    // Rebuilding the list deletes the clicked row, so it must not be used after this.
    Fill();
}

// An entry lives while it sends something.
void RecipientList::OnChoiceClicked()
{
    const CQVContact* contact = FindSelectedContact();
    if (!contact)
        return;
    AlertMessage::TContact* entry = FindEntry(contact->GetGUID());
    // The first tick creates the entry. Ticking "email" alone adds one with sendMail true and
    // sendSMS false; unticking it leaves both false, and the entry is removed below.
    if (!entry)
        entry = &m_alert->GetContactList().emplace_back(AlertMessage::TContact{.guid = contact->GetGUID(), .contact = contact});
    entry->sendMail = m_mail->isChecked();
    entry->sendSMS = m_sms->isChecked();
    // The entry is gone after this, so the pointer must not be used again.
    if (!entry->sendMail && !entry->sendSMS)
        std::erase_if(m_alert->GetContactList(), [&](const auto& other) { return other.guid == contact->GetGUID(); });
    Fill();
}

CameraChoice::CameraChoice(CQVComboBox* combo) : m_choice(*combo, "-- pas de vidéo associée --") {}

void CameraChoice::Fill(const std::vector<CQVVideoBasic*>& cameras, CQVGUID selected)
{
    m_choice.Fill(cameras, selected);
}

AlertTriggerFields::AlertTriggerFields(Form& form, const CQVListBubbleFilterAnalyse& analyses)
{
    m_event = PointChoice(form.AddNameCombo("event", "Evénement :"), PointChoice::kNone);
    m_silent = SilentInputsNote(form, analyses);
    // The note is tied to the event's choice only once that choice has received its final value
    // above.
    m_silent.Follow(m_event);
    m_time = DurationField(form, "time", "Durée de l'événement :");
    m_interAlert = DurationField(form, "interAlert", "Temps entre deux alertes :");
    m_calendar = CalendarChoice(form.AddNameCombo("calendar", "Calendrier :"), "-- pas de calendrier --");
    m_camera = CameraChoice(form.AddNameCombo("camera", "Joindre une image :"));
}

// Inputs, then outputs, that can raise the gate's logic input.
void AlertTriggerFields::Fill(const TLogicModules& modules, const CQVIOBasic& input, const CQVIOBasic* calendar,
                              std::pair<uint32_t, uint32_t> times, CQVGUID camera)
{
    std::vector<CQVIOBasic*> points;
    for (const CQVListIOBasic* list : {&modules.inputs, &modules.outputs})
    {
        for (CQVIOBasic* point : *list)
        {
            // Points of another kind than the gate's input are left out, so the operator cannot
            // pick them.
            if (IsSameKind(*point, input))
                points.push_back(point);
        }
    }
    m_event.Fill(std::move(points));
    // The list has to be filled before the linked point can be selected in it, and the note is
    // updated last so that it matches that selection.
    m_event.Select(input.GetLink());
    m_silent.Update();
    // The pair holds the event's duration first and the time between two alerts second, as the
    // template Fill builds it.
    m_time.Show(times.first);
    m_interAlert.Show(times.second);
    m_calendar.Fill(modules.calendars);
    m_calendar.Select(calendar);
    m_camera.Fill(modules.cameras, camera);
}

std::string_view AlertTriggerFields::FindEventRefusal() const
{
    // An empty answer means that an event is chosen.
    return m_event.HasSelection() ? std::string_view() : "Vous devez sélectionner un signal.";
}

std::string_view AlertTriggerFields::FindDurationRefusal() const
{
    // Store dereferences both readings without a test, so a page must get an empty answer here
    // before it calls Store.
    return m_time.Read() && m_interAlert.Read() ? std::string_view() : DurationField::kTooLarge;
}
