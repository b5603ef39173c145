// How the audit log's records are stored: the server's settings, or limits and a folder of their own. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Pages/StorageLimitsBox.h"

#include <memory>

class CQVFilterLogServer;
struct TServerSettings;

class CQVPropPageLogRecord final : public CQVMyPropertyPage
{
public:
    CQVPropPageLogRecord(CQVFilterLogServer& auditLog, TServerSettings& settings);

    void Fill() override;
    bool Store() override;

private:
    CQVFilterLogServer& m_auditLog;
    TServerSettings& m_settings;
    std::unique_ptr<StorageLimitsBox> m_limits;
};
