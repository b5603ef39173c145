// The pages that say how the automaton's history and a till's tickets are recorded. Both store each change at once. GUI thread
// only, while the server is stopped.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Pages/StorageLimitsBox.h"

class CQVAutomate;
class CQVTicketCaisse;
struct TServerSettings;

// The page of "Gestion d'événements": whether the changes of the points are recorded, and how.
class CQVPropPageAutomate final : public CQVMyPropertyPage
{
public:
    CQVPropPageAutomate(CQVAutomate& automaton, const TServerSettings& server);

    void Fill() override;
    bool Store() override;

private:
    void OnRecordClicked();

    CQVAutomate& m_automaton;
    const TServerSettings& m_server;
    QCheckBox* m_record;
    std::unique_ptr<StorageLimitsBox> m_limits;
};

class CQVPropPageTicketRecord final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageTicketRecord(const TServerSettings& server);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;

private:
    const TServerSettings& m_server;
    std::unique_ptr<StorageLimitsBox> m_limits;
};
