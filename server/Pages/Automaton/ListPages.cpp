#include "Pages/Automaton/ListPages.h"

#include "Alarm/QVAlarm.h"
#include "Alarm/QVFTPAlert.h"
#include "App/QVMyApp.h"
#include "Automaton/QVAutomate.h"
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Pages/Automaton/GateFields.h"
#include "Site/QVCalendar.h"
#include "Site/QVContact.h"
#include "Ticket/QVTicketCaisse.h"
#include "Toolkit/Form.h"

namespace
{

struct TListRow
{
    std::string_view key;
    std::string_view frenchName;
    ItemListPageOf::TAppend append = nullptr; // null for a gate
    std::string_view gateKeyword = {};
};

constexpr TListRow kLists[] = {
    {"listalarm", "Nouvelle alarme", nullptr, "ALARM"},
    {"listmailalert", "Nouvelle alerte email/sms", nullptr, "MAILALERT"},
    {"listftpalert", "Nouvelle alerte FTP", nullptr, "FTPALERT"},
    {"listtelealert", "Nouvelle alerte télésurveilleur", nullptr, "TELEALERT"},
    {"listvinputs", "Nouvelle entrée virtuelle",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetAutomate().GetVirtualInputList().AddNew(); }},
    {"listvoutputs", "Nouvelle sortie virtuelle",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetAutomate().GetVirtualOutputs().AddNew(); }},
    {"listcal", "Nouveau calendrier", [](CQVMyApp& app) -> CQVObject& { return *app.GetCalendarList().AddNew(); }},
    {"listcontact", "Nouveau contact", [](CQVMyApp& app) -> CQVObject& { return *app.GetContactList().AddNew(); }},
    {"list_ftp_client", "Nouveau client FTP", [](CQVMyApp& app) -> CQVObject& { return *app.GetFTPAlertList().AddNew(); }},
    {"client_httpnotify", "Nouvelle notification",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetHTTPNotifyClient().AddNew(); }},
    {"client_tcpnotify", "Nouvelle notification", [](CQVMyApp& app) -> CQVObject& { return *app.GetTCPNotifyClient().AddNew(); }},
    {"listticket", "Nouvelle caisse", [](CQVMyApp& app) -> CQVObject& { return *app.GetTicketCaisseList().AddNew(); }},
};

struct TGateType
{
    std::string_view label; // in French
    std::string_view keyword;
};

constexpr TGateType kGateTypes[] = {{"Suiveur", "OUI"},
                                    {"Inverseur", "NON"},
                                    {"Ou", "OU"},
                                    {"Et", "ET"},
                                    {"Ou exclusif", "XOR"},
                                    {"Bascule RS", "RS"},
                                    {"Temporisation", "TEMPOCALENDRIER"},
                                    {"Bascule", "BASCULE"},
                                    {"Multiplexeur", "MUX"},
                                    {"Démultiplexeur", "DEMUX"},
                                    {"Front montant", "FRONTM"},
                                    {"Front descendant", "FRONTD"}};

template <size_t row>
std::unique_ptr<CQVMyPropertyPage> MakeListPage()
{
    const TListRow& list = kLists[row];
    if (list.gateKeyword.empty())
        return std::make_unique<ItemListPageOf>(list.frenchName, list.append);
    return std::make_unique<ItemListPageOf>(list.frenchName, [keyword = list.gateKeyword](CQVMyApp& app) -> CQVObject& {
        return *app.GetAutomate().AddGate(CQVAutomate::CreateGate(keyword));
    });
}

// One factory a row, since the dialog keeps one page a factory.
const auto kListFactories = []<size_t... rows>(std::index_sequence<rows...>)
{
    return std::array<TPageFactory, sizeof...(rows)>{MakeListPage<rows>...};
}
(std::make_index_sequence<std::size(kLists)>());

} // namespace

TPageFactory FindListPageFactory(const CQVTreeObject& node)
{
    for (size_t row = 0; row < std::size(kLists); ++row)
    {
        if (node.GetKey() == kLists[row].key)
            return kListFactories[row];
    }
    return nullptr;
}

CQVPropPageListPorteBasic::CQVPropPageListPorteBasic() : CQVMyPropertyPage(kListPage)
{
    Form form(this);
    Form group = form.AddGroup("Créer une nouvelle porte logique");
    m_types = group.AddNameCombo("type", "Type de porte :");
}

// The labels are sorted as they are shown, in the current language.
void CQVPropPageListPorteBasic::SetObject(const CQVTreeObject& /*node*/)
{
    std::vector<int> order(std::size(kGateTypes));
    std::iota(order.begin(), order.end(), 0);
    SortByName(order, [](int index) { return Translate(kGateTypes[index].label); });
    m_types->clear();
    for (const int index : order)
        m_types->AddItem(Translate(kGateTypes[index].label), index);
    m_types->setCurrentIndex(0);
}

CQVObject* CQVPropPageListPorteBasic::Add()
{
    const int64_t index = m_types->GetValue(-1);
    if (index < 0 || index >= static_cast<int64_t>(std::size(kGateTypes)))
        return nullptr;
    CQVPorteBasic* gate = GetApplication().GetAutomate().AddGate(CQVAutomate::CreateGate(kGateTypes[index].keyword));
    if (gate)
        gate->SetName(Translate("Nouvelle porte"));
    return gate;
}
