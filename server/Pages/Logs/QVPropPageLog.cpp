#include "Pages/Logs/QVPropPageLog.h"

#include "Pages/Logs/CsvExport.h"
#include "System/App/QVApp.h"
#include "System/App/ShownText.h"
#include "Toolkit/Form.h"

CQVPropPageLog::CQVPropPageLog(CQVLog& journal, std::string dataFolder) : m_journal(journal), m_dataFolder(std::move(dataFolder))
{
    Form group = Form(this).AddGroup("Log système");
    m_list = group.AddList("records", {"Date", "Commentaire"});
    m_list->setColumnWidth(0, 180);
    Form buttons = group.AddRow();
    buttons.AddIconButton("previous", "left", "Plus anciens", [this] { OnPrevious(); });
    buttons.AddIconButton("next", "right", "Plus récents", [this] { OnNext(); });
    buttons.AddStretch();
    buttons.AddButton(
        "openFolder", "Ouvrir le dossier des données", [this] { OpenFolder(this, m_dataFolder); }, "folder");
    buttons.AddButton(
        "exportCsv", "Exporter au format CSV...", [this] { OnExportCsv(); }, "save");
}

void CQVPropPageLog::SetObject(const CQVTreeObject& /*node*/)
{
    JournalEvent("CONFIG", {}, {}, Translate("Consultation du fichier LOG"));
    ShowPage({});
}

void CQVPropPageLog::ShowPage(TLogQuery query)
{
    m_journal.Flush();
    query.count = kPageSize;
    m_records = m_journal.Query(query);
    m_list->clear();
    for (const CQVLogItem& record : m_records)
    {
        m_list->AddRow({FormatShownDateTimeMs(record.time), record.comment});
    }
}

void CQVPropPageLog::OnPrevious()
{
    if (!m_records.empty())
        ShowPage({.start = m_records.back().time});
}

void CQVPropPageLog::OnNext()
{
    if (m_records.empty())
        return;
    ShowPage({.start = m_records.front().time, .forward = true});
    if (std::ssize(m_records) < kPageSize)
        ShowPage({});
}

void CQVPropPageLog::OnExportCsv()
{
    RunCsvExport(this, [this](const std::string& path) { return m_journal.ExportCsv(path); });
}
