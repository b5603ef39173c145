// The page of a mail and SMS alert: its name, its event, its timing, its calendar, the camera whose pictures go with the mail,
// the subject and text, and who receives it. The recipients change at once; the rest when the page is applied. GUI thread only,
// while the server is stopped.
#pragma once

#include "Automaton/Gates/QVPorteAlerts.h"
#include "Pages/Automaton/AlertGatePage.h"

class CQVPropPageAlertMail final : public AlertGatePage<CQVPorteMAILALERT>
{
public:
    explicit CQVPropPageAlertMail(const TLogicModules& modules);

private:
    void OnBound(CQVPorteMAILALERT& gate) override;
    void FillOwn(const TLogicModules& modules, const CQVPorteMAILALERT& gate) override;
    std::string_view FindOwnRefusal() const override;
    void StoreOwn(CQVPorteMAILALERT& gate) override;

    CQVEdit* m_subject;
    CQVMultiLineEdit* m_message;
    std::unique_ptr<RecipientList> m_recipients;
};
