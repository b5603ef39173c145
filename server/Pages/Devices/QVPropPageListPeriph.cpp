#include "Pages/Devices/QVPropPageListPeriph.h"

#include "App/QVMyApp.h"
#include "Network/QVNetworkAdapter.h"
#include "Pages/Devices/QVDialPeriphChooseType.h"
#include "Pages/QVDialProgess.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"

namespace
{

using TPeriph = CQVPeriphInstaller::TPeriph;

enum Column
{
    kBrand,
    kModel,
    kAddress,
    kMac,
    kAdded
};

class FoundItem final : public QTreeWidgetItem
{
public:
    explicit FoundItem(const TPeriph& found) : record(found)
    {
        setIcon(kBrand, GetIcon("camera"));
        setText(kBrand, ToQString(GetBrandName(record.BrandIndex)));
        setText(kModel, ToQString(record.Model));
        setText(kAddress, ToQString(record.IPAddress));
        setText(kMac, ToQString(record.MacAddress));
    }

    bool operator<(const QTreeWidgetItem& item) const override
    {
        const TPeriph& other = static_cast<const FoundItem&>(item).record;
        const int column = treeWidget()->sortColumn();
        if (column == kAddress)
            return IsIPAddressGreater(other.IPAddress, record.IPAddress);
        if (column == kAdded)
            return record.Added < other.Added;
        return FromQString(text(column)) < FromQString(item.text(column));
    }

    TPeriph record;
};

std::vector<FoundItem*> GetRows(const QTreeWidget& list)
{
    std::vector<FoundItem*> rows;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        rows.push_back(static_cast<FoundItem*>(list.topLevelItem(row)));
    return rows;
}

// Some devices announce two addresses, as "first / second".
bool NamesAddress(std::string_view announced, std::string_view address)
{
    const size_t slash = announced.find('/');
    return announced == address || (slash != std::string_view::npos && (Trim(announced.substr(0, slash)) == address ||
                                                                        Trim(announced.substr(slash + 1)) == address));
}

} // namespace

CQVPropPageListPeriph::CQVPropPageListPeriph(const CQVListPeriphBasic& devices, Search search)
    : CQVMyPropertyPage(kListPage), m_devices(devices), m_search(std::move(search))
{
    Form form = Form(this).AddGroup("Périphériques détectés");
    m_list = form.AddList("found", {"Fabricant", "Modèle", "Adresse IP", "Adresse MAC", "Ajouté"});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(kBrand, Qt::AscendingOrder);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CQVPropPageListPeriph::OnDblClkList);
    m_outcome = form.AddNote({}, "searchOutcome");
    SetTranslated(*m_outcome, false);
    m_outcome->hide();
    m_login.AddTo(form);

    Form buttons = form.AddRow();
    buttons.AddButton(
        "refresh", "Rafraichir", [this] { OnRefresh(); }, "refresh");
    buttons.AddButton(
        "addSelected", "Ajouter les périphériques sélectionnés", [this] { OnAddSelected(); }, "add");
}

void CQVPropPageListPeriph::SetObject(const CQVTreeObject& /*node*/)
{
    MarkConfigured();
}

CQVObject* CQVPropPageListPeriph::Add()
{
    CQVDialPeriphChooseType chooser(this);
    if (!chooser.DoModal())
        return nullptr;
    CQVDialInstall install(GetApplication(), this);
    install.SetupByType(chooser.GetOrder());
    install.DoModal(); // however its summary is dismissed, the devices are in the configuration
    MarkConfigured();
    return install.GetFirstAdded();
}

void CQVPropPageListPeriph::SearchLocalNetworks(CQVPeriphInstaller::Results& found)
{
    CQVPeriphInstaller::AddLinkLocalRoutes();
    CQVPeriphInstaller().SearchDevices(found);
}

void CQVPropPageListPeriph::OnRefresh()
{
    m_list->clear();
    CQVDialProgess progress(this, "Recherche des périphériques", "Recherche des périphériques sur le réseau...");
    CQVList<CQVNetworkAdapter> adapters;
    if (EnumerateNetworkAdapters(adapters))
        progress.SetDuration(adapters.GetSize() * CQVPeriphInstaller::kSearchBudgetMs);
    CQVPeriphInstaller::Results found;
    progress.Run([&] { m_search(found); });

    for (const auto& record : found)
        m_list->addTopLevelItem(MakeChild<FoundItem>(*record));
    MarkConfigured();
    m_list->FitColumns();
    std::string places;
    for (const auto& adapter : adapters)
        places += (places.empty() ? "" : ", ") + adapter->GetAddress().ToString();
    SayOutcome(m_list->topLevelItemCount() == 0, places);
}

// A search that finds nothing says so, and where it looked, so that an operator on the wrong network knows it.
void CQVPropPageListPeriph::SayOutcome(bool nothingFound, const std::string& places)
{
    m_outcome->setVisible(nothingFound);
    if (!nothingFound)
        return;
    m_outcome->setText(ToQString(places.empty() ? Translate("Aucun périphérique trouvé") + std::string(GetLabelSeparator()) +
                                                      Translate("aucune carte réseau n'a d'adresse.")
                                                : Translate("Aucun périphérique trouvé sur les réseaux de ") + places + "."));
}

void CQVPropPageListPeriph::MarkConfigured()
{
    for (FoundItem* row : GetRows(*m_list))
    {
        row->record.Added = std::ranges::any_of(
            m_devices, [row](const auto& device) { return NamesAddress(row->record.IPAddress, device->GetAddress()); });
        row->setText(kAdded, row->record.Added ? TranslateToQt("OUI") : ToQString("-"));
    }
}

void CQVPropPageListPeriph::OnAddSelected()
{
    std::vector<const TPeriph*> selected;
    for (const FoundItem* row : GetRows(*m_list))
    {
        if (row->isSelected())
            selected.push_back(&row->record);
    }
    if (!CheckChoice(!selected.empty()))
        return;

    CQVDialInstall install(GetApplication(), this);
    install.SetupFromList(selected, m_login.Read());
    install.DoModal();
    MarkConfigured();
    if (install.GetFirstAdded())
        GetHost().RebuildTreeAndSelect(install.GetFirstAdded());
}

bool CQVPropPageListPeriph::CheckChoice(bool anySelected)
{
    if (!anySelected)
        return Refuse("Vous devez sélectionner au moins un périphérique.");
    if (!m_login.Read().IsUsable())
        return Refuse("Vous devez saisir un utilisateur et un mot de passe.");
    return true;
}

void CQVPropPageListPeriph::OnDblClkList(const QTreeWidgetItem* item)
{
    OpenDeviceHomePage(this, static_cast<const FoundItem*>(item)->record);
}
