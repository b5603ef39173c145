// The page of a mail and SMS alert: its name, its event, its timing, its calendar, the camera whose pictures go with the mail,
// the subject and text, and who receives it. The recipients change at once; the rest when the page is applied. GUI thread only,
// while the server is stopped.
#pragma once

#include "Pages/Automaton/AlertFields.h"
#include "Pages/Automaton/QVPropPagePorteTempoCalendrier.h"

class CQVPorteMAILALERT;

class CQVPropPageAlertMail final : public CQVMyPropertyPage
{
public:
    CQVPropPageAlertMail();

    void SetObject(const CQVTreeObject& node) override;
    bool Apply(bool write) override;
    bool Delete(CQVObject* object) override;

private:
    void Fill();
    std::string_view FindRefusal(bool durationsFit) const; // empty when all is well
    bool Store();

    CQVPorteMAILALERT* m_gate = nullptr;
    CQVEdit* m_name;
    PointChoice m_event;
    DurationField m_time;
    DurationField m_interAlert;
    CalendarChoice m_calendar;
    CameraChoice m_camera;
    CQVEdit* m_subject;
    CQVMultiLineEdit* m_message;
    std::unique_ptr<RecipientList> m_recipients;
};

// The points that may raise an alert: inputs, then outputs, of a logic kind.
std::vector<CQVIOBasic*> ListEventPoints(const CQVMyApp& app);
