// The page of a mail and SMS alert: its name, its event, its timing, its calendar, the camera whose pictures go with the mail,
// the subject and text, and who receives it. The recipients change at once; the rest when the page is applied. GUI thread only,
// while the server is stopped.
#pragma once

#include "Pages/Automaton/AlertFields.h"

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
    std::string_view FindRefusal() const; // empty when all is well
    bool Store();

    CQVPorteMAILALERT* m_gate = nullptr;
    CQVEdit* m_name;
    AlertTriggerFields m_trigger;
    CQVEdit* m_subject;
    CQVMultiLineEdit* m_message;
    std::unique_ptr<RecipientList> m_recipients;
};
