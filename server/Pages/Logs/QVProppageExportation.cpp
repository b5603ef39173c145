#include "Pages/Logs/QVProppageExportation.h"

#include "App/QVMyApp.h"
#include "Export/QVBubbleExportManager.h"
#include "System/App/QVDico.h"
#include "System/App/ShownText.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"
#include "System/Text/Text.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"

#include <QDateTimeEdit>
#include <QHeaderView>
#include <QTabBar>

namespace
{

constexpr std::chrono::milliseconds kRefreshPeriod{500};
constexpr int kProposedSeconds = 5 * 60;

enum Tab
{
    kVideoTab,
    kPlateTab,
    kTicketTab,
    kPointTab
};
enum StreamColumn
{
    kCheckColumn,
    kTypeColumn,
    kNameColumn
};
enum JobColumn
{
    kJobNameColumn,
    kStateColumn,
    kSizeColumn,
    kPathColumn
};

// Translated on display.
constexpr std::string_view kTabTitles[] = {"Vidéo / Audio", "Plaque", "Ticket", "E/S"};

// Translated on display.
constexpr struct
{
    CollectorKind kind;
    Tab tab;
    std::string_view type;
} kStreamKinds[] = {
    {CollectorKind::Video, kVideoTab, "Vidéo"},        {CollectorKind::AudioIn, kVideoTab, "Entrée audio"},
    {CollectorKind::PlateReader, kPlateTab, "Plaque"}, {CollectorKind::Till, kTicketTab, "Ticket"},
    {CollectorKind::VirtualInput, kPointTab, "E/S"},   {CollectorKind::Point, kPointTab, "E/S"},
};

CQVGUID GetRowGUID(const QTreeWidgetItem& row)
{
    return CQVGUID::Parse(FromQString(row.data(0, Qt::UserRole).toString()));
}

uint64_t GetFileTime(const QDateTimeEdit& picker)
{
    return UnixMsToFileTime(picker.dateTime().toMSecsSinceEpoch());
}

std::string DescribeState(const RT_EXPORT_STATE& job)
{
    switch (job.status)
    {
    case ExportStatus::Running: return std::to_string(job.progress) + " %";
    case ExportStatus::Finished: return Translate("Terminée");
    case ExportStatus::NothingRecorded: return Translate("Rien d'enregistré sur la période");
    default:
        return ReplaceAll(Translate("Erreur d'écriture (__CODE__) !"), "__CODE__",
                          std::to_string(static_cast<uint32_t>(job.status)));
    }
}

void ShowProgress(QTreeWidgetItem& row, const RT_EXPORT_STATE& job)
{
    row.setText(kStateColumn, ToQString(DescribeState(job)));
    row.setToolTip(kStateColumn, row.text(kStateColumn));
    row.setText(kSizeColumn, ToQString(FormatShownByteSize(static_cast<double>(job.size), 1)));
}

} // namespace

CQVProppageExportation::CQVProppageExportation(CQVBubbleExportManager& exports, const CQVUserRights& root)
    : m_exports(exports), m_root(root)
{
    Form form(this);
    BuildRequestForm(form.AddGroup("Démarrer une nouvelle exportation"));
    BuildJobList(form.AddGroup("Etat des exportations"));
    connect(&m_timer, &QTimer::timeout, this, [this] { RefreshExports(); });
}

void CQVProppageExportation::BuildRequestForm(Form form)
{
    const auto update = [this] { UpdateButtons(); };
    m_name = form.AddEdit("name", "Nom :", update);
    Form period = form.AddRow("Début :");
    m_begin = period.Add<QDateTimeEdit>("begin", {});
    m_end = period.Add<QDateTimeEdit>("end", "Fin :");
    for (QDateTimeEdit* picker : {m_begin, m_end})
    {
        SetShownDateForm(*picker, true);
        picker->setCalendarPopup(true);
        connect(picker, &QDateTimeEdit::dateTimeChanged, this, update);
    }

    m_kinds = form.Add<QTabBar>("kinds", "Flux à exporter :");
    SetTranslated(*m_kinds, false);
    m_kinds->setExpanding(false);
    for (const std::string_view title : kTabTitles)
        m_kinds->addTab(ToQString(Translate(title)));
    connect(m_kinds, &QTabBar::currentChanged, this, [this] { Bind(); });

    m_streams = form.AddList("streams", {"", "Type", "Nom"});
    m_streams->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_streams->setColumnWidth(kCheckColumn, 30);
    m_streams->header()->setSectionsClickable(true);
    connect(m_streams->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
    connect(m_streams, &QTreeWidget::itemChanged, this, update);

    Form destination = form.AddRow("Répertoire :");
    m_folder = destination.AddEdit("folder");
    m_folder->setReadOnly(true);
    destination.AddIconButton("browse", "folder", "Parcourir", [this] { OnBrowse(); });
    m_start = destination.AddButton(
        "startExport", "Démarrer", [this] { OnStart(); }, "start");
}

void CQVProppageExportation::BuildJobList(Form form)
{
    m_jobs = form.AddList("jobs", {"Nom", "Etat", "Taille", "Dossier"});
    m_jobs->setColumnWidth(kJobNameColumn, 160);
    m_jobs->setColumnWidth(kStateColumn, 150);
    m_jobs->setColumnWidth(kSizeColumn, 80);
    m_delete = form.AddButtonRow().AddButton(
        "deleteExport", "Supprimer", [this] { OnDelete(); }, "delete");
    connect(m_jobs, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

    // The path of an export that is a single file is that file's.
    connect(m_jobs, &QTreeWidget::itemDoubleClicked, this,
            [this](const QTreeWidgetItem* row) { OpenFolder(this, GetDirectoryPart(FromQString(row->text(kPathColumn)))); });
}

void CQVProppageExportation::Bind()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(FileTimeToUnixMs(GetCurrentFileTime()));
    m_begin->setDateTime(now.addSecs(-kProposedSeconds));
    m_end->setDateTime(now);

    m_streams->clear();
    for (const RT_COLLECTOR& collector : GetApplication().GetCollectorList())
    {
        for (const auto& [kind, tab, type] : kStreamKinds)
        {
            if (kind != collector.kind || tab != m_kinds->currentIndex())
                continue;
            QTreeWidgetItem* row = m_streams->AddRow({"", Translate(type), collector.name}, ToQString(collector.guid.ToString()));
            row->setData(kTypeColumn, Qt::UserRole, static_cast<int>(kind));
            row->setCheckState(kCheckColumn, Qt::Unchecked);
        }
    }

    m_folder->SetText(NormalizeDirectoryPath(m_exports.GetPath()));
    RefreshExports();
    m_timer.start(kRefreshPeriod);
}

void CQVProppageExportation::UpdateButtons()
{
    m_start->setEnabled(!m_name->text().isEmpty() && GetFileTime(*m_begin) < GetFileTime(*m_end) &&
                        !GetCheckedStreams().empty() && !m_folder->text().isEmpty());
    m_delete->setEnabled(m_jobs->GetSelectedKey().isValid());
}

// Rows are changed in place, so that the selection stays and nothing flickers.
void CQVProppageExportation::RefreshExports()
{
    std::vector<RT_EXPORT_STATE> unlisted = m_exports.ListExports(m_root);
    for (int index = m_jobs->topLevelItemCount() - 1; index >= 0; --index)
    {
        QTreeWidgetItem& row = *m_jobs->topLevelItem(index);
        if (const auto job = std::ranges::find(unlisted, GetRowGUID(row), &RT_EXPORT_STATE::guid); job != unlisted.end())
        {
            ShowProgress(row, *job);
            unlisted.erase(job);
            continue;
        }
        if (row.isSelected())
            m_jobs->setCurrentItem(nullptr); // or the selection would pass to a neighbour
        const std::unique_ptr<QTreeWidgetItem> gone(m_jobs->takeTopLevelItem(index));
    }
    for (const RT_EXPORT_STATE& job : unlisted)
        ShowProgress(*m_jobs->AddRow({job.name, "", "", job.path}, ToQString(job.guid.ToString())), job);
    // A state is read whole: its column widens for the longest, and the folders move to the right.
    const int width = m_jobs->columnWidth(kStateColumn);
    m_jobs->resizeColumnToContents(kStateColumn);
    m_jobs->setColumnWidth(kStateColumn, std::max(width, m_jobs->columnWidth(kStateColumn)));
    UpdateButtons();
}

std::vector<TExportStream> CQVProppageExportation::GetCheckedStreams() const
{
    std::vector<TExportStream> streams;
    for (QTreeWidgetItemIterator row(m_streams, QTreeWidgetItemIterator::Checked); *row; ++row)
        streams.push_back({GetRowGUID(**row), {}});
    return streams;
}

void CQVProppageExportation::OnBrowse()
{
    if (const auto folder = BrowseForFolder(this, "Choisissez un répertoire :", m_folder->GetText()))
        m_folder->SetText(*folder);
    UpdateButtons();
}

void CQVProppageExportation::OnStart()
{
    const std::string name = m_name->GetText();
    const uint64_t begin = GetFileTime(*m_begin);
    const uint64_t end = GetFileTime(*m_end);
    const auto start = m_kinds->currentIndex() == kVideoTab ? &CQVBubbleExportManager::StartVideoExport
                                                            : &CQVBubbleExportManager::StartTextExport;
    if (!std::invoke(start, m_exports, m_folder->GetText(), name, begin, end, GetCheckedStreams()))
        return ShowMessage(this, "Impossible de démarrer l'exportation.");
    AuditLog(AuditEvent::SystemExportStreams, {name, begin, end});
    RefreshExports();
}

void CQVProppageExportation::OnDelete()
{
    // Taken first, because the list goes on changing while the question is open.
    const CQVGUID job = CQVGUID::Parse(FromQString(m_jobs->GetSelectedKey().toString()));
    if (!AskQuestion(this, "Êtes-vous sûr de vouloir supprimer cette exportation ?"))
        return;
    const auto files = m_exports.ListExportFiles(job);
    if (!files)
        return;
    if (!m_exports.RemoveExport(job))
        return ShowMessage(this, "Impossible d'arrêter ou de supprimer l'exportation.");
    for (const RT_FILE_ITEM& file : *files)
        AuditLog(AuditEvent::SystemDeleteFile, {file.name});
    RefreshExports();
}

void CQVProppageExportation::OnColumnClick(int column)
{
    if (column == kCheckColumn)
        return;
    m_sortDescending = column == m_sortColumn && !m_sortDescending;
    m_sortColumn = column;

    const auto isBefore = [column](const QTreeWidgetItem* left, const QTreeWidgetItem* right) {
        if (column == kTypeColumn)
            return left->data(column, Qt::UserRole).toInt() < right->data(column, Qt::UserRole).toInt();
        return FromQString(left->text(column)) < FromQString(right->text(column));
    };
    QList<QTreeWidgetItem*> rows = m_streams->invisibleRootItem()->takeChildren();
    std::stable_sort(rows.begin(), rows.end(),
                     [&](auto* left, auto* right) { return m_sortDescending ? isBefore(right, left) : isBefore(left, right); });
    m_streams->addTopLevelItems(rows);
}
