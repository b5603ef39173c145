#include "Pages/Logs/QVPropPageLogRecord.h"

#include "App/QVFilterLogServer.h"
#include "App/QVMyApp.h"

CQVPropPageLogRecord::CQVPropPageLogRecord() : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    Form group = form.AddGroup("Enregistrement", "storage");
    m_limits = std::make_unique<StorageLimitsBox>(group, nullptr);
    CQVMyApp& app = GetApplication();
    m_limits->SetSettings(app.GetFilterLogServer().GetStoreSettings(), app.GetSettings());
}

void CQVPropPageLogRecord::Fill()
{
    CQVMyApp& app = GetApplication();
    m_limits->SetSettings(app.GetFilterLogServer().GetStoreSettings(), app.GetSettings());
}

bool CQVPropPageLogRecord::Store()
{
    if (!m_limits->Store())
        return false;
    Fill();
    return true;
}
