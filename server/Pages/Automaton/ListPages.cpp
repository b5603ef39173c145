/*
 * Maps the key of a list or section node to the factory of its page, and makes those pages from
 * constant tables. FindListPageFactory looks the key up in kLists, then in kSections, and returns
 * the factory at the same row. A list page gets a closure that appends one item, either through
 * the row's own function or by creating a gate from the row's keyword, while a section page only
 * shows a text. The page of logic gates stands apart: its user picks a type from kGateTypes before
 * adding, so it has its own combo and its own Add.
 */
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

// A row gives either an append function or a gate keyword. MakeListPage decides by the keyword
// alone, so a row with neither would make a page that calls a null function.
struct TListRow
{
    std::string_view key;
    std::string_view frenchName;
    std::string_view frenchDescription;       // what the list holds
    ItemListPageOf::TAppend append = nullptr; // null for a gate
    std::string_view gateKeyword = {};
};

// The place of a row matters only within this file: the factories are generated from the same
// table, so inserting or moving a row moves its factory too. Each key must stay distinct from the
// others here and in kSections, since the first match wins.
constexpr TListRow kLists[] = {
    {"listalarm", "Nouvelle alarme", "Les alarmes que l'automate déclenche sur ses événements.", nullptr, "ALARM"},
    {"listmailalert", "Nouvelle alerte email/sms",
     "Les alertes qui envoient un email ou un SMS aux contacts quand un événement survient.", nullptr, "MAILALERT"},
    {"listftpalert", "Nouvelle alerte FTP", "Les alertes qui déposent des images sur un serveur FTP quand un événement survient.",
     nullptr, "FTPALERT"},
    {"listtelealert", "Nouvelle alerte télésurveilleur",
     "Les alertes qui préviennent un télésurveilleur quand un événement survient.", nullptr, "TELEALERT"},
    {"listvinputs", "Nouvelle entrée virtuelle", "Les entrées virtuelles, que les clients peuvent activer et que l'automate lit.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetAutomate().GetVirtualInputList().AddNew(); }},
    {"listvoutputs", "Nouvelle sortie virtuelle", "Les sorties virtuelles, que l'automate active et que les clients voient.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetAutomate().GetVirtualOutputs().AddNew(); }},
    {"listcal", "Nouveau calendrier", "Les calendriers de la semaine que les portes et les alertes suivent.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetCalendarList().AddNew(); }},
    {"listcontact", "Nouveau contact", "Les contacts à qui les alertes envoient leurs emails et leurs SMS.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetContactList().AddNew(); }},
    {"list_ftp_client", "Nouveau client FTP", "Les serveurs FTP où les alertes FTP déposent leurs images.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetFTPAlertList().AddNew(); }},
    {"client_httpnotify", "Nouvelle notification",
     "Les notifications HTTP : chacune envoie une requête à un serveur web quand sa sortie s'active.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetHTTPNotifyClient().AddNew(); }},
    {"client_tcpnotify", "Nouvelle notification",
     "Les notifications TCP : chacune envoie son message à une adresse quand sa sortie s'active.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetTCPNotifyClient().AddNew(); }},
    {"listticket", "Nouvelle caisse", "Les caisses enregistreuses dont le serveur lit les tickets.",
     [](CQVMyApp& app) -> CQVObject& { return *app.GetTicketCaisseList().AddNew(); }},
};

// The combo shows the translated label, while CreateGate receives the keyword, which is never
// translated.
struct TGateType
{
    std::string_view label; // in French
    std::string_view keyword;
};

// Combo items hold a row number of this table, so rows may be reordered without touching the code
// that reads them.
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

// The row is a template argument, so each row yields a function of its own with nothing to
// capture. Row 6, "listcal", has no keyword and appends through its own function; row 0,
// "listalarm", creates an "ALARM" gate.
template <size_t row>
std::unique_ptr<CQVMyPropertyPage> MakeListPage(CQVMyApp& app)
{
    const TListRow& list = kLists[row];
    if (list.gateKeyword.empty())
        return std::make_unique<ItemListPageOf>(list.frenchName, list.frenchDescription,
                                                [&app, append = list.append]() -> CQVObject& { return append(app); });
    // The keyword is a view of a string literal in kLists, so the closure can keep it for as long
    // as the page lives.
    return std::make_unique<ItemListPageOf>(list.frenchName, list.frenchDescription,
                                            [&automaton = app.GetAutomate(), keyword = list.gateKeyword]() -> CQVObject& {
                                                return *automaton.AddGate(CQVAutomate::CreateGate(keyword));
                                            });
}

// One factory a row, since the dialog keeps one page a factory.
const auto kListFactories = []<size_t... rows>(std::index_sequence<rows...>)
{
    // The pack expands in row order, which keeps kListFactories[row] in step with kLists[row].
    return std::array<TPageFactory, sizeof...(rows)>{MakeListPage<rows>...};
}
(std::make_index_sequence<std::size(kLists)>());

// The nodes that gather pages or lists of their own: a line says what is below.
struct TSectionRow
{
    std::string_view key;
    std::string_view frenchDescription;
};

constexpr TSectionRow kSections[] = {
    {"mode_basic", "La configuration de base : les périphériques et leurs vidéos, les droits des utilisateurs, "
                   "l'enregistrement et le réseau."},
    {"mode_avance", "La configuration avancée : la gestion d'événements, les caisses, les calendriers, les filtres "
                    "d'analyse et la communication."},
    {"mode_operations", "Les opérations : les exportations d'enregistrements."},
    {"mode_system", "Le système : le paramétrage du serveur à l'arrêt, ses historiques, et ses statistiques pendant qu'il "
                    "tourne."},
    {"processing",
     "Les filtres d'analyse : l'analyse vidéo par des moteurs des caméras ou des serveurs, et l'analyse de plaques."},
    {"plate_management", "L'analyse de plaques : les listes de plaques et les scénarios qui s'en servent."},
    {"modules", "Les alertes que l'automate déclenche, par type."},
    {"communication",
     "Les échanges avec d'autres systèmes : notifications TCP et HTTP, télésurveilleurs, serveurs FTP et messagerie."},
};

// It overrides nothing: the text is set once in the constructor and does not depend on the node
// shown.
class SectionPage final : public CQVMyPropertyPage
{
public:
    explicit SectionPage(std::string_view frenchDescription) { Form(this).AddNote(frenchDescription, "description"); }
};

// The application is unused, but the parameter gives these functions the signature that the list
// factories have, so both fit TPageFactory.
template <size_t row>
std::unique_ptr<CQVMyPropertyPage> MakeSectionPage(CQVMyApp& /*app*/)
{
    return std::make_unique<SectionPage>(kSections[row].frenchDescription);
}

// Built as kListFactories is, one function a row, so that two sections do not share a page.
const auto kSectionFactories = []<size_t... rows>(std::index_sequence<rows...>)
{
    return std::array<TPageFactory, sizeof...(rows)>{MakeSectionPage<rows>...};
}
(std::make_index_sequence<std::size(kSections)>());

} // namespace

// The key must match exactly. For "listcal" the first loop stops at row 6 and returns
// MakeListPage<6>; for "modules" it finds nothing and the second loop answers. A key in neither
// table gives null.
TPageFactory FindListPageFactory(const CQVTreeObject& node)
{
    for (size_t row = 0; row < std::size(kLists); ++row)
    {
        if (node.GetKey() == kLists[row].key)
            return kListFactories[row];
    }
    for (size_t row = 0; row < std::size(kSections); ++row)
    {
        if (node.GetKey() == kSections[row].key)
            return kSectionFactories[row];
    }
    return nullptr;
}

CQVPropPageListPorteBasic::CQVPropPageListPorteBasic(CQVAutomate& automaton)
    : CQVMyPropertyPage(kListPage), m_automaton(automaton)
{
    // The combo is only created here; SetObject fills it, because the labels and their order
    // depend on the language.
    Form form(this);
    Form group = form.AddGroup("Créer une nouvelle porte logique");
    m_types = group.AddNameCombo("type", "Type de porte :");
}

// The labels are sorted as they are shown, in the current language.
void CQVPropPageListPorteBasic::SetObject(const CQVTreeObject& /*node*/)
{
    // Row numbers are sorted instead of the rows, since the table is constant and each item must
    // still lead back to its row.
    std::vector<int> order(std::size(kGateTypes));
    std::iota(order.begin(), order.end(), 0);
    SortByName(order, [](int index) { return Translate(kGateTypes[index].label); });
    m_types->clear();
    for (const int index : order)
        m_types->AddItem(Translate(kGateTypes[index].label), index);
    // The first label shown is preselected, so Add has a type even when the user touches nothing.
    m_types->setCurrentIndex(0);
}

CQVObject* CQVPropPageListPorteBasic::Add()
{
    const int64_t index = m_types->GetValue(-1);
    // A combo without a valid row adds nothing and returns null.
    if (index < 0 || index >= static_cast<int64_t>(std::size(kGateTypes)))
        return nullptr;
    CQVPorteBasic* gate = m_automaton.AddGate(CQVAutomate::CreateGate(kGateTypes[index].keyword));
    // The name is translated once, at creation, and then belongs to the gate as ordinary text.
    if (gate)
        gate->SetName(Translate("Nouvelle porte"));
    return gate;
}
