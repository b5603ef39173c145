/*
 * Fills two tree lists from snapshots, keeping the rows that still apply instead of rebuilding
 * them. Both Show methods first match the existing rows against the snapshot through RemoveRowsIf,
 * which drops the stale ones, then add what is left over. Client rows are matched by their
 * displayed texts; stream rows are matched by GUID and carry a copy of their record, which sorting
 * and the double click read.
 */
#include "MainWindow/StatusLists.h"

#include "System/App/QVDico.h"
#include "System/App/ShownText.h"
#include "System/Text/NetworkText.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/StreamStateText.h"
#include "Toolkit/WrappingColumn.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>

namespace
{

using TStreamState = CQVAppStatus::TStreamState;

// The order must match both the titles given to SetColumns and the texts that SetRecord writes
// from column 0 up.
enum StreamColumn
{
    kGuid,
    kName,
    kModel,
    kAddress,
    kPort,
    kCodec,
    kState
};

const char* GetLamp(FluxState state)
{
    // Indexed by the numeric value of the state; a value past the third lamp gives an empty name.
    static constexpr std::array kLamps{"lampGrey", "lampYellow", "lampGreen"};
    const auto index = static_cast<size_t>(state);
    return index < kLamps.size() ? kLamps[index] : "";
}

std::string DescribeState(const TStreamState& stream)
{
    const std::string first = DescribeStreamState(stream.state, stream.fault, stream.retryDelayMs);
    if (!stream.secondState)
        return first;
    return first + " / " + DescribeStreamState(*stream.secondState, stream.secondFault, stream.secondRetryDelayMs);
}

class StreamRow : public QTreeWidgetItem
{
public:
    const TStreamState& GetRecord() const { return m_record; }

    void SetRecord(const TStreamState& record)
    {
        // Compares with the former record, so it must run before m_record is replaced. The null
        // test covers a new row, whose default state may already equal the incoming one.
        if (record.state != m_record.state || icon(kState).isNull())
            setIcon(kState, GetIcon(GetLamp(record.state)));
        m_record = record;
        int column = 0;
        for (const std::string& text : {record.streamGUID.ToString(), record.name, record.model, record.address + record.path,
                                        std::to_string(record.port), record.codec, DescribeState(record)})
            setText(column++, ToQString(text));
        setToolTip(kState, text(kState));
    }

    // Compares the records and not the shown texts, so port 554 sorts before 10000, which as text
    // would come first. Addresses swap their operands because the helper answers "greater". The
    // cast requires every row of the list to be a StreamRow.
    bool operator<(const QTreeWidgetItem& item) const override
    {
        const TStreamState& other = static_cast<const StreamRow&>(item).m_record;
        switch (treeWidget()->sortColumn())
        {
        case kName: return m_record.name < other.name;
        case kModel: return m_record.model < other.model;
        case kAddress: return IsIPAddressGreater(other.address, m_record.address);
        case kPort: return m_record.port < other.port;
        case kCodec: return m_record.codec < other.codec;
        case kState: return m_record.state < other.state;
        default: return m_record.streamGUID < other.streamGUID;
        }
    }

private:
    TStreamState m_record;
};

const TStreamState& GetRecord(const QTreeWidgetItem* row)
{
    return static_cast<const StreamRow*>(row)->GetRecord();
}

// Widths are counted in digits of the list's font; columns past the end of the list of counts keep
// their width.
void SetWidths(QTreeWidget& list, std::initializer_list<int> digits)
{
    for (int column = 0; const int count : digits)
        list.setColumnWidth(column++, count * list.fontMetrics().horizontalAdvance(u'0'));
}

// Goes backwards because taking a row shifts the ones after it. The taken row belongs to the
// caller, and the unique_ptr deletes it at once.
template <typename Predicate>
void RemoveRowsIf(QTreeWidget& list, Predicate isStale)
{
    for (int index = list.topLevelItemCount() - 1; index >= 0; --index)
        if (isStale(list.topLevelItem(index)))
            const std::unique_ptr<QTreeWidgetItem> removed(list.takeTopLevelItem(index));
}

} // namespace

CQVClientList::CQVClientList()
{
    SetColumns({"Date", "Adresse", "Port", "Utilisateur"});
    SetWidths(*this, {21, 17, 8});
}

void CQVClientList::AddPeers(TClients& clients, const TClients& peers, uint16_t serverPort)
{
    // A first pass is needed because a named peer may come after an unnamed one of the same
    // address. Peers (A, none), (A, bob), (A, bob) give the single entry (A, bob). The sets hold
    // views into peers, which must stay unchanged meanwhile.
    std::set<std::string_view> namedAddresses;
    for (const auto& peer : peers)
        if (!peer.user.empty())
            namedAddresses.insert(peer.address);

    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const auto& peer : peers)
        if ((!peer.user.empty() || !namedAddresses.contains(peer.address)) && seen.emplace(peer.address, peer.user).second)
            clients.push_back({peer.connectTime, peer.address, serverPort, peer.user});
}

void CQVClientList::Show(const TClients& clients)
{
    QList<QStringList> newcomers;
    for (const auto& client : clients)
        newcomers.append({ToQString(FormatShownDateTime(client.connectTime)), ToQString(client.address),
                          QString::number(client.port), ToQString(client.user)});

    // Each kept row strikes out one equal entry, not all, so two identical clients keep two rows.
    // What remains in newcomers has no row yet.
    RemoveRowsIf(*this, [&](const QTreeWidgetItem* row) {
        return !newcomers.removeOne(QStringList{row->text(0), row->text(1), row->text(2), row->text(3)});
    });
    for (const QStringList& texts : newcomers)
        insertTopLevelItem(0, MakeChild<QTreeWidgetItem>(texts));
}

CQVStreamList::CQVStreamList()
{
    SetColumns({"GUID", "Nom", "Modèle", "Adresse", "Port", "Codec", "Etat"});
    SetWidths(*this, {0, 22, 18, 15, 7, 10, 24});
    // Hidden but still filled, since a click copies the GUID from this column.
    hideColumn(kGuid);
    // The names fit their columns, and the state takes the rest of the width and wraps its words: a reason cut in the middle,
    // or past the edge of the view, says nothing.
    header()->setStretchLastSection(true);
    for (const int column : {kName, kModel, kCodec})
        header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header()->setMinimumSectionSize(fontMetrics().horizontalAdvance(u'0') * 4);
    WrapColumn(*this, kState); // a row whose state wraps is higher than one that is connected
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &CQVStreamList::OnDeviceColumnClick);
    connect(this, &QTreeWidget::itemClicked, this,
            [](const QTreeWidgetItem* row) { QApplication::clipboard()->setText(row->text(kGuid)); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [](const QTreeWidgetItem* row) {
        if (const TStreamState& record = GetRecord(row); !record.address.empty() && record.webPort != 0)
            OpenWebAddress("http://" + record.address + ":" + std::to_string(record.webPort) + "/");
    });
}

void CQVStreamList::Show(const std::vector<TStreamState>& streams)
{
    // The map first marks the wanted GUIDs with null, then the predicate notes the row that
    // already shows each one. A GUID still null afterwards needs a new row.
    std::map<CQVGUID, StreamRow*> rows;
    for (const TStreamState& stream : streams)
        rows[stream.streamGUID] = nullptr;
    RemoveRowsIf(*this, [&](QTreeWidgetItem* row) {
        const auto found = rows.find(GetRecord(row).streamGUID);
        if (found != rows.end())
            found->second = static_cast<StreamRow*>(row);
        return found == rows.end();
    });

    for (const TStreamState& stream : streams)
    {
        // A reference into the map, so a new row is noted there at once and a GUID that comes
        // twice updates one row.
        StreamRow*& row = rows[stream.streamGUID];
        if (!row)
            addTopLevelItem(row = MakeChild<StreamRow>());
        row->SetRecord(stream);
    }
    // Sorted again on each refresh because the new records may have changed the values compared.
    Sort();
}

void CQVStreamList::OnDeviceColumnClick(int column)
{
    // A second click on the same title reverses the order; another title starts ascending. The
    // test needs the former column, so m_sortColumn is updated after it.
    m_order = m_sortColumn == column && m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    header()->setSortIndicatorShown(true);
    Sort();
}

void CQVStreamList::Sort()
{
    // Until a title is clicked there is no sort column, and new rows simply stay at the end.
    if (m_sortColumn)
        sortItems(*m_sortColumn, m_order);
}
