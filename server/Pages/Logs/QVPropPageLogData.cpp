#include "Pages/Logs/QVPropPageLogData.h"

#include "App/QVFilterLogServer.h"
#include "App/QVMyApp.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Pages/Logs/CsvExport.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/App/ShownText.h"
#include "System/IO/QVFile.h"
#include "System/QVTime.h"
#include "System/QVTimeout.h"
#include "System/Text/DateText.h"
#include "System/Text/Text.h"
#include "Toolkit/Form.h"

#include <QDateEdit>

namespace
{

constexpr std::chrono::milliseconds kSlicePeriod{50};
constexpr uint32_t kSliceMs = 100;

uint64_t GetFirstInstant(QDate day)
{
    return UnixMsToFileTime(day.startOfDay().toMSecsSinceEpoch());
}

// Not every day lasts 24 hours.
uint64_t GetLastInstant(QDate day)
{
    return GetFirstInstant(day.addDays(1)) - 1;
}

QDate GetToday()
{
    return QDateTime::fromMSecsSinceEpoch(FileTimeToUnixMs(GetCurrentFileTime())).date();
}

} // namespace

// Walks the entries of a day whose shown text holds the filter's, oldest first.
class CQVPropPageLogData::DayReader
{
public:
    using TVisitor = std::function<void(uint64_t time, const std::string& text)>;

    DayReader(StorePtr store, QDate day, std::string filter)
        : m_store(std::move(store)), m_end(GetLastInstant(day)), m_filter(std::move(filter))
    {
        m_position = m_store->ReadAt(GetFirstInstant(day) - 1, 1, m_entry);
        m_hasEntry = m_position.IsValid();
    }

    bool IsDone() const { return !m_hasEntry || m_entry.GetTime() > m_end; }

    void ReadSlice(const TVisitor& visit)
    {
        for (const CQVTimeout budget(kSliceMs); !IsDone() && !budget.IsExpired();)
        {
            if (const auto text = m_entry.GetText())
            {
                if (const std::string shown = CQVFilterLogServer::ShowLine(*text); shown.find(m_filter) != std::string::npos)
                    visit(m_entry.GetTime(), shown);
            }
            m_hasEntry = m_store->ReadNext(m_position, m_entry);
        }
    }

private:
    StorePtr m_store;
    uint64_t m_end;
    std::string m_filter;
    TStorePosition m_position;
    CQVBubbleLog m_entry; // the next one to examine
    bool m_hasEntry = false;
};

CQVPropPageLogData::CQVPropPageLogData()
{
    Form group = Form(this).AddGroup("Log");
    Form day = group.AddRow("Date :");
    day.AddIconButton("previous", "left", "Jour précédent", [this] { ShowDate(m_date->date().addDays(-1)); });
    m_date = day.Add<QDateEdit>("date", {});
    SetShownDateForm(*m_date, false);
    m_date->setCalendarPopup(true);
    m_date->setKeyboardTracking(false);
    day.AddIconButton("next", "right", "Jour suivant", [this] { ShowDate(m_date->date().addDays(1)); });
    Form filter = group.AddRow("Filtre :");
    m_filterEdit = filter.AddEdit("filter");
    filter.AddButton("applyFilter", "Appliquer", [this] { OnApplyFilter(); });
    m_list = group.AddList("entries", {"Date", "Log"});
    m_list->setColumnWidth(0, 180);
    const auto onExport = [this] { RunCsvExport(this, [this](const std::string& path) { return WriteCsv(path); }); };
    group.AddButtonRow().AddButton("exportCsv", "Exporter au format CSV...", onExport, "save");

    connect(m_date, &QDateEdit::dateChanged, this, [this] { StartLoading(); });
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CQVPropPageLogData::~CQVPropPageLogData() = default;

void CQVPropPageLogData::SetObject(const CQVTreeObject& /*node*/)
{
    setEnabled(GetApplication().IsRunning());
    ShowDate(GetToday());
}

void CQVPropPageLogData::Leave()
{
    m_timer.stop();
    m_reader.reset();
}

std::unique_ptr<CQVPropPageLogData::DayReader> CQVPropPageLogData::OpenDay() const
{
    const StorePtr store = GetApplication().GetAuditStore();
    return store && store->IsBuilt() ? std::make_unique<DayReader>(store, m_date->date(), m_filter) : nullptr;
}

void CQVPropPageLogData::ShowDate(QDate day)
{
    const QSignalBlocker blocker(m_date);
    m_date->setDate(day);
    StartLoading();
}

void CQVPropPageLogData::StartLoading()
{
    Leave();
    m_list->clear();
    if (!GetApplication().IsRunning())
        m_list->AddRow({"", Translate("Le serveur doit être démarré pour consulter l'historique.")});
    else if (GetApplication().GetAuditStore())
        m_timer.start(kSlicePeriod);
}

void CQVPropPageLogData::OnTimer()
{
    if (!m_reader)
        m_reader = OpenDay();
    if (!m_reader)
        return; // the store is still listing its files

    QList<QTreeWidgetItem*> rows;
    m_reader->ReadSlice([&rows](uint64_t time, const std::string& text) {
        rows.prepend(MakeChild<QTreeWidgetItem>(QStringList{ToQString(FormatShownDateTimeMs(time)), ToQString(text)}));
    });
    m_list->insertTopLevelItems(0, rows);
    if (m_reader->IsDone())
        Leave();
}

void CQVPropPageLogData::OnApplyFilter()
{
    m_filter = m_filterEdit->GetText();
    StartLoading();
}

bool CQVPropPageLogData::WriteCsv(const std::string& path) const
{
    const std::unique_ptr<DayReader> reader = OpenDay();
    CQVFile file;
    if (!reader || !file.Open(path, CQVFile::kWrite | CQVFile::kCreate) || !file.WriteAll("\"Date\";\"Log\"\r\n"))
        return false;
    while (!reader->IsDone())
    {
        // Entries quote what network peers sent, which must not be able to end its field.
        std::string lines;
        reader->ReadSlice([&lines](uint64_t time, const std::string& text) {
            lines +=
                '"' + FormatDateTime(time, kDateSlashedMs, kInLocalTime) + "\";\"" + ReplaceAll(text, "\"", "\"\"") + "\";\r\n";
        });
        if (!file.WriteAll(lines))
            return false;
    }
    AuditLog(AuditEvent::SystemExportLog, {GetFirstInstant(m_date->date()), GetLastInstant(m_date->date())});
    return true;
}
