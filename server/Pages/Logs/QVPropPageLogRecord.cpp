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

bool CQVPropPageLogRecord::Apply(bool write)
{
    if (write)
        m_limits->Store();
    CQVMyApp& app = GetApplication();
    m_limits->SetSettings(app.GetFilterLogServer().GetStoreSettings(), app.GetSettings());
    return true;
}
