// Shows the event journal a page at a time, newest first, and exports the whole of it. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "System/Log/QVLog.h"

class CQVListView;

class CQVPropPageLog final : public CQVMyPropertyPage
{
public:
    static constexpr int kPageSize = 200;

    CQVPropPageLog(CQVLog& journal, std::string dataFolder);

    void SetObject(const CQVTreeObject& node) override;

private:
    void ShowPage(TLogQuery query);
    void OnPrevious();
    void OnNext();
    void OnExportCsv();

    CQVLog& m_journal;
    std::string m_dataFolder;
    CQVListView* m_list;
    std::vector<CQVLogItem> m_records; // one for each row
};
