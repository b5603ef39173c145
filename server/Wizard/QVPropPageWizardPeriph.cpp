#include "Wizard/QVPropPageWizardPeriph.h"

#include "App/QVMyApp.h"
#include "Network/QVNetworkAdapter.h"
#include "Pages/Devices/DeviceFields.h"
#include "Pages/Devices/QVDialPeriphChooseType.h"
#include "Pages/QVDialProgess.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/Text/NetworkText.h"
#include "Toolkit/Icons.h"
#include "Wizard/QVDialWizard.h"

#include <QHeaderView>
#include <QLabel>

#include <algorithm>

namespace
{

using TPeriph = CQVPeriphInstaller::TPeriph;
using Column = CQVPropPageWizardPeriph::Column;

constexpr std::chrono::milliseconds kSearchDelay{10};
constexpr std::array<std::pair<int, int>, 5> kColumnWidths{
    {{Column::kCheck, 48}, {Column::kBrand, 120}, {Column::kModel, 121}, {Column::kAddress, 100}, {Column::kMac, 110}}};

// A row shows one record of the page or of the wizard; the record outlives the row. A device added by its type shows its port
// and stream path with its address.
class FoundRow final : public QTreeWidgetItem
{
public:
    explicit FoundRow(TPeriph& found, const std::string& place = {}) : record(&found)
    {
        setIcon(Column::kCheck, GetIcon("camera"));
        setText(Column::kBrand, ToQString(GetBrandName(found.BrandIndex)));
        setText(Column::kModel, ToQString(found.Model));
        setText(Column::kAddress, ToQString(place.empty() ? found.IPAddress : place));
        setToolTip(Column::kAddress, text(Column::kAddress));
        setText(Column::kMac, ToQString(found.MacAddress));
        setFlags(flags() | Qt::ItemIsUserCheckable);
        setCheckState(Column::kCheck, Qt::Checked);
    }

    // Names compare as bytes, addresses as numbers.
    bool operator<(const QTreeWidgetItem& item) const override
    {
        const TPeriph& other = *static_cast<const FoundRow&>(item).record;
        switch (treeWidget()->sortColumn())
        {
        case Column::kBrand: return GetBrandName(record->BrandIndex) < GetBrandName(other.BrandIndex);
        case Column::kModel: return record->Model < other.Model;
        case Column::kAddress: return IsIPAddressGreater(other.IPAddress, record->IPAddress);
        case Column::kMac: return record->MacAddress < other.MacAddress;
        default: return false;
        }
    }

    TPeriph* record;
};

std::vector<FoundRow*> GetRows(const QTreeWidget& list)
{
    std::vector<FoundRow*> rows;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        rows.push_back(static_cast<FoundRow*>(list.topLevelItem(row)));
    return rows;
}

void SearchEveryAdapter(CQVPeriphInstaller::Results& found)
{
    CQVPeriphInstaller::AddLinkLocalRoutes();
    CQVPeriphInstaller().SearchDevices(found);
}

} // namespace

CQVPropPageWizardPeriph::CQVPropPageWizardPeriph() : m_search(SearchEveryAdapter)
{
    Form form(this);
    m_list = form.AddList("found", {"", "Fabricant", "Modèle", "Adresse IP", "Adresse MAC"});
    m_list->setSortingEnabled(false);
    for (const auto& [column, width] : kColumnWidths)
        m_list->setColumnWidth(column, width);
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
    m_list->header()->setSortIndicatorShown(true);
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClicked(column); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](const QTreeWidgetItem* item) { OpenDeviceHomePage(this, *static_cast<const FoundRow*>(item)->record); });
    m_nothingFound = form.AddNote("Aucun périphérique n'a été trouvé sur le réseau. Vérifiez qu'ils sont branchés et allumés, "
                                  "puis revenez à cette étape pour chercher de nouveau, ajoutez-en un par « Ajouter un "
                                  "périphérique... » ou continuez sans périphérique.",
                                  "nothingFound");
    m_nothingFound->hide();
    form.AddButtonRow().AddButton(
        "addByType", "Ajouter un périphérique...", [this] { OnAddClicked(); }, "add");
}

void CQVPropPageWizardPeriph::Fill()
{
    m_list->clear();
    QTimer::singleShot(kSearchDelay, this, [this] { StartSearch(); });
}

bool CQVPropPageWizardPeriph::Store()
{
    std::vector<TWizardDevice>& chosen = GetData().FoundDevices;
    for (TWizardDevice& device : std::exchange(chosen, {}))
    {
        if (!device.typed) // the page has its own copy of the others
            m_results.Add(std::move(device.record));
    }
    for (const FoundRow* row : GetRows(*m_list))
    {
        if (row->checkState(kCheck) != Qt::Checked || IsConfiguredAddress(row->record->IPAddress))
            continue;
        if (const TTypedDevice* typed = FindTyped(row->record))
            chosen.push_back({.record = std::make_unique<TPeriph>(*row->record), .typed = *typed});
        else
            chosen.push_back({.record = m_results.Remove(row->record)});
    }
    return true;
}

void CQVPropPageWizardPeriph::StartSearch()
{
    m_results.DeleteAll();
    CQVDialProgess progress(this, "Recherche des périphériques", "Recherche des périphériques sur le réseau...");
    if (CQVList<CQVNetworkAdapter> adapters; EnumerateNetworkAdapters(adapters))
        progress.SetDuration(adapters.GetSize() * CQVPeriphInstaller::kSearchBudgetMs);
    CQVPeriphInstaller::Results found;
    progress.Run([&] { m_search(found); });
    for (auto& record : found.RemoveAll())
        m_results.Add(std::move(record));
    FillList();
}

// A camera that its vendor's search and the ONVIF search both found stays once, as the vendor's.
void CQVPropPageWizardPeriph::DropOnvifDuplicates()
{
    for (CQVPeriphInstaller::Results::Position next = m_results.GetHeadPosition(); next;)
    {
        const CQVPeriphInstaller::Results::Position position = next;
        const TPeriph* record = m_results.GetNextAt(next);
        const bool duplicate = record->BrandIndex == BrandIndex::ONVIF && std::ranges::any_of(m_results, [&](const auto& other) {
                                   return other.get() != record && other->IPAddress == record->IPAddress;
                               });
        if (duplicate)
            std::ignore = m_results.RemoveAt(position);
    }
}

void CQVPropPageWizardPeriph::FillList()
{
    DropOnvifDuplicates();
    m_list->clear();
    for (const auto& record : m_results)
        m_list->insertTopLevelItem(0, MakeChild<FoundRow>(*record));
    for (const TWizardDevice& device : m_typed)
        m_list->addTopLevelItem(MakeChild<FoundRow>(*device.record, DescribeWizardPlace(device)));
    Sort();
    FitColumns();
    m_nothingFound->setVisible(m_list->topLevelItemCount() == 0);
}

// A long model name or place widens its column, which never narrows below its first width.
void CQVPropPageWizardPeriph::FitColumns()
{
    for (const int column : {kModel, kAddress})
    {
        const int width = m_list->columnWidth(column);
        m_list->resizeColumnToContents(column);
        m_list->setColumnWidth(column, std::max(width, m_list->columnWidth(column)));
    }
}

const TTypedDevice* CQVPropPageWizardPeriph::FindTyped(const TPeriph* record) const
{
    const auto typed =
        std::ranges::find_if(m_typed, [record](const TWizardDevice& device) { return device.record.get() == record; });
    return typed == m_typed.end() ? nullptr : &*typed->typed;
}

// As the configuration's device list adds by type: a quantity of devices from a first address and port, each counted up when
// asked.
void CQVPropPageWizardPeriph::OnAddClicked()
{
    CQVDialPeriphChooseType chooser(this, {}, true);
    if (!chooser.DoModal())
        return;
    const TInstallOrder order = chooser.GetOrder();
    const std::unique_ptr<CQVPeriphBasic> model = GetApplication().GetDeviceList().CreateByType(order.type);
    if (!model)
        return;
    const BrandIndex brand = GetBrandIndexOfType(order.type);
    TInstallLogin login = order.login;
    if (login.useDefaults)
        CQVPeriphInstaller::GetDefaultCredentials(brand, login.user, login.password);
    CQVIPAddress address(order.address);
    uint16_t port = order.port;
    for (int count = 0; count < order.quantity; ++count)
    {
        auto record = std::make_unique<TPeriph>(
            TPeriph{.BrandIndex = brand, .Model = model->GetDisplayName(), .IPAddress = address.ToString()});
        TWizardDevice& typed = m_typed.emplace_back(TWizardDevice{
            .record = std::move(record),
            .typed = TTypedDevice{order.type, port, login.user, login.password, order.streamPath, order.httpStream}});
        m_list->addTopLevelItem(MakeChild<FoundRow>(*typed.record, DescribeWizardPlace(typed)));
        if (order.incrementAddress)
            address.Increment();
        if (order.incrementPort && port != 0)
            ++port;
    }
    Sort();
    FitColumns();
    m_nothingFound->hide();
}

void CQVPropPageWizardPeriph::Sort()
{
    if (m_sortColumn != kCheck)
        m_list->sortItems(m_sortColumn, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void CQVPropPageWizardPeriph::OnColumnClicked(int column)
{
    m_descending = column != kCheck && column == m_sortColumn && !m_descending;
    m_sortColumn = column;
    Sort();
}

bool CQVPropPageWizardPeriph::IsConfiguredAddress(std::string_view address) const
{
    const auto hasAddress = [address](const auto& device) { return device->GetAddress() == address; };
    return std::ranges::any_of(GetApplication().GetDeviceList(), hasAddress) ||
           std::ranges::any_of(GetData().NewDevices, hasAddress);
}
