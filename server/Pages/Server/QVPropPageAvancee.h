// The page "Paramétrage": the server-wide options, the root password, and what acts on the configuration as a whole. It is shown
// only while the server is stopped. Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/QVMyPropertyPage.h"

class CQVAppUpdater;
class CQVEdit;
class CQVUserRights;
class QCheckBox;
class QRadioButton;
struct TServerSettings;

class CQVPropPageAvancee final : public CQVMyPropertyPage
{
public:
    CQVPropPageAvancee(TServerSettings& settings, CQVUserRights& root, CQVAppUpdater& updater);

    void Fill() override;
    bool Store() override;

private:
    void AnnouncePassword(std::string_view former, std::string_view typed);

    // QVPropPageAvanceeFiles.cpp
    void ImportConfiguration(bool install); // an installation gives the server, its users and its streams new identities
    void OnExport();
    void OnReset();

    TServerSettings& m_settings;
    CQVUserRights& m_root;
    CQVEdit* m_title;
    CQVEdit* m_password;
    CQVEdit* m_confirmation;
    QRadioButton* m_saveCpu;
    QRadioButton* m_saveMemory;
    QCheckBox* m_useMonitor;
    QCheckBox* m_checkUpdates;
    QCheckBox* m_displayWizard;
    QCheckBox* m_startWithSession;
};
