/*
 * Two pages built around the same box of storage limits, which is handed the store settings of the
 * automaton or of the selected till. The automaton's page adds a check that turns its recording on
 * or off and decides whether the box can be used.
 */
#include "Pages/Recording/RecordPages.h"

#include "App/QVMyApp.h"
#include "Automaton/QVAutomate.h"
#include "Ticket/QVTicketCaisse.h"

CQVPropPageAutomate::CQVPropPageAutomate(CQVAutomate& automaton, const TServerSettings& server)
    : CQVMyPropertyPage(kSettingsPage), m_automaton(automaton), m_server(server)
{
    Form form(this);
    Form group = form.AddGroup("Enregistrement");
    m_record = group.AddCheck("record", "Enregistrement", [this] { OnRecordClicked(); });
    m_limits = std::make_unique<StorageLimitsBox>(group, [this] { GetApplication().RefreshLists(); });
}

void CQVPropPageAutomate::Fill()
{
    m_record->setChecked(m_automaton.IsStored());
    m_limits->SetSettings(m_automaton.GetStoreSettings(), m_server);
    m_limits->Enable(m_automaton.IsStored());
}

bool CQVPropPageAutomate::Store()
{
    m_automaton.SetStored(m_record->isChecked());
    // With the recording off the box is not asked, so what it holds cannot refuse the page.
    if (m_automaton.IsStored())
        return m_limits->Store();
    GetApplication().RefreshLists();
    return true;
}

// Turning the recording on starts from the server's own limits.
void CQVPropPageAutomate::OnRecordClicked()
{
    // Every other setting goes back to its default. Turning the recording off leaves the settings
    // as they are.
    if (m_record->isChecked())
        m_automaton.GetStoreSettings() = {.useGlobal = true};
    ApplyNow();
    // Shows the box again from the model and enables or disables it to match the check.
    Fill();
}

CQVPropPageTicketRecord::CQVPropPageTicketRecord(const TServerSettings& server)
    : CQVMyPropertyPage(kSettingsPage), m_server(server)
{
    Form form(this);
    Form group = form.AddGroup("Enregistrement");
    m_limits = std::make_unique<StorageLimitsBox>(group, [this] { GetApplication().RefreshLists(); });
}

void CQVPropPageTicketRecord::SetObject(const CQVTreeObject& node)
{
    // Needs a node that is a till or lies below one.
    m_limits->SetSettings(FindObject<CQVTicketCaisse>(node)->GetStoreSettings(), m_server);
}

void CQVPropPageTicketRecord::Fill()
{
    m_limits->Fill();
}

bool CQVPropPageTicketRecord::Store()
{
    return m_limits->Store();
}
