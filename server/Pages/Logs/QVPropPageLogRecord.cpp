#include "Pages/Logs/QVPropPageLogRecord.h"

#include "App/QVFilterLogServer.h"
#include "App/QVMyApp.h"

CQVPropPageLogRecord::CQVPropPageLogRecord(CQVFilterLogServer& auditLog, TServerSettings& settings)
    : CQVMyPropertyPage(kSettingsPage), m_auditLog(auditLog), m_settings(settings)
{
    Form form(this);
    Form group = form.AddGroup("Enregistrement", "storage");
    m_limits = std::make_unique<StorageLimitsBox>(group, nullptr);
    m_limits->SetSettings(m_auditLog.GetStoreSettings(), m_settings);
}

void CQVPropPageLogRecord::Fill()
{
    m_limits->SetSettings(m_auditLog.GetStoreSettings(), m_settings);
}

bool CQVPropPageLogRecord::Store()
{
    if (!m_limits->Store())
        return false;
    Fill();
    return true;
}
