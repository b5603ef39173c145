#include "Pages/Logs/QVPropPageLogRecord.h"

#include "App/QVFilterLogServer.h"
#include "App/QVMyApp.h"

CQVPropPageLogRecord::CQVPropPageLogRecord() : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    CQVMyApp& app = GetApplication();
    m_limits.emplace(
        form, [&app] { return &app.GetFilterLogServer().GetStoreSettings(); }, app.GetSettings());
}

bool CQVPropPageLogRecord::Apply(bool write)
{
    if (write)
        m_limits->Store();
    m_limits->Show();
    return true;
}
