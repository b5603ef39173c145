// How the audit log's records are stored: the server's settings, or limits and a folder of their own. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Pages/StorageLimitsBox.h"

#include <memory>

class CQVPropPageLogRecord final : public CQVMyPropertyPage
{
public:
    CQVPropPageLogRecord();

    void Fill() override;
    bool Store() override;

private:
    std::unique_ptr<StorageLimitsBox> m_limits;
};
