// What the alert and alarm pages share: the list of the address book with the choice of mail and SMS for each contact, and the
// choice of a camera. GUI thread only, while the server is stopped.
#pragma once

#include "Automaton/Gates/AlertMessage.h"
#include "Pages/Automaton/QVPropPagePorteTempoCalendrier.h"
#include "Pages/ObjectChoice.h"

class CQVListContact;
class CQVVideoBasic;
struct TLogicModules;

// The contacts of the address book; "email" and "sms" change the alert at once, outside Store. Rows hold GUIDs, so a contact
// that was deleted meanwhile is only no longer found.
class RecipientList
{
public:
    explicit RecipientList(Form& form);
    RecipientList(const RecipientList&) = delete; // its controls call it back
    RecipientList& operator=(const RecipientList&) = delete;

    void SetAlert(AlertMessage& alert, const CQVListContact& contacts); // and fills the list with no row selected

private:
    AlertMessage::TContact* FindEntry(CQVGUID contact) const;
    const CQVContact* FindSelectedContact() const;
    void Fill();
    void OnRowClicked(QTreeWidgetItem* row);
    void OnChoiceClicked();

    AlertMessage* m_alert = nullptr;
    const CQVListContact* m_contacts = nullptr;
    CQVGUID m_selected;
    CQVListView* m_list = nullptr;
    QCheckBox* m_mail = nullptr;
    QCheckBox* m_sms = nullptr;
};

// The first streams of the cameras, after "-- pas de vidéo associée --".
class CameraChoice
{
public:
    CameraChoice() = default;
    explicit CameraChoice(CQVComboBox* combo);

    void Fill(const std::vector<CQVVideoBasic*>& cameras, CQVGUID selected);
    CQVGUID GetSelected() const { return m_choice.GetSelected(); }

private:
    ObjectChoice m_choice;
};

// The event, timing, calendar and camera of an alert gate: any gate with the timing of a timed gate and its two inputs.
class AlertTriggerFields
{
public:
    AlertTriggerFields(const AlertTriggerFields&) = delete;
    AlertTriggerFields& operator=(const AlertTriggerFields&) = delete;
    // Made in place: the note follows the event's choice.
    AlertTriggerFields(Form& form, const CQVListBubbleFilterAnalyse& analyses);

    template <class Gate>
    void Fill(const TLogicModules& modules, const Gate& gate, CQVGUID camera)
    {
        Fill(modules, *gate.GetInput(Gate::kInput), gate.GetInput(Gate::kCalendar)->GetLink(),
             {gate.GetTime(), gate.GetTimeInterAlert()}, camera);
    }

    // Empty when all is well.
    std::string_view FindEventRefusal() const;
    std::string_view FindDurationRefusal() const;

    template <class Gate>
    void Store(Gate& gate) const
    {
        gate.SetTime(*m_time.Read());
        gate.SetTimeInterAlert(*m_interAlert.Read());
        LinkGateInput(gate, Gate::kInput, m_event.GetSelected());
        LinkGateInput(gate, Gate::kCalendar, m_calendar.GetSelectedPoint());
    }

    CQVGUID GetCamera() const { return m_camera.GetSelected(); }

private:
    void Fill(const TLogicModules& modules, const CQVIOBasic& input, const CQVIOBasic* calendar,
              std::pair<uint32_t, uint32_t> times, CQVGUID camera);

    PointChoice m_event;
    SilentInputsNote m_silent;
    DurationField m_time;
    DurationField m_interAlert;
    CalendarChoice m_calendar;
    CameraChoice m_camera;
};
