#include "Pages/Server/QVPropPageNetwork.h"

#include "App/QVMyApp.h"
#include "Network/QVPortManager.h"
#include "Toolkit/Form.h"

#include <QCheckBox>
#include <set>

namespace
{

constexpr int64_t kHighestPort = 65535;
constexpr int64_t kDynamicPortCount = 99;

bool HoldsPort(const CQVEdit& field)
{
    return field.GetNumber() >= 1 && field.GetNumber() <= kHighestPort;
}

uint16_t GetPort(const CQVEdit& field)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(field.GetNumber(), 1, kHighestPort));
}

// Each whole sentence is a row of the translation table.
std::string AboutPort(std::string_view name, std::string_view fault)
{
    return "Le numéro de port " + std::string(name) + " " + std::string(fault); // not translated
}

constexpr std::string_view kOutOfRange = "doit être compris entre 1 et 65535."; // not translated

} // namespace

CQVPropPageNetwork::CQVPropPageNetwork(TServerSettings& settings) : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    const Form vision = form.AddGroup("Serveur vision");
    AddListener(vision, kVision, "vision", "vision", "Activer le serveur vision", settings.realTime);
    AddListener(vision, kVisionV3, "visionV3", "vision V3", "Activer le serveur vision V3", settings.visionV3);
    AddListener(form.AddGroup("Serveur mobile"), kMobile, "mobile", "mobile", "Activer le serveur mobile /  explorer / manager",
                settings.mobile);
    AddListener(form.AddGroup("Serveur HTTP"), kHttp, "http", "HTTP", "Activer le serveur HTTP", settings.http);
    AddListener(form.AddGroup("Serveur RTSP"), kRtsp, "rtsp", "RTSP", "Activer le serveur RTSP", settings.rtsp);

    Form range = form.AddGroup("Plage de ports dynamiques").AddRow();
    m_basePort = range.AddNumber("basePort", "De", {}, [this] { OnBasePortChange(); });
    m_lastPort = range.AddNumber("lastPort", "à");
    m_lastPort->setReadOnly(true);
}

void CQVPropPageNetwork::AddListener(Form group, Listener listener, const std::string& id, std::string_view name,
                                     std::string_view caption, TListenerSettings& stored)
{
    TListenerFields& fields = m_listeners[listener];
    Form column = group.AddColumn();
    fields.name = name;
    fields.stored = &stored;
    fields.box = column.GetWidget();
    fields.active = column.AddCheck(id + "Active", caption, [&fields] { ShowPort(fields); }); // not translated
    fields.port = column.AddNumber(id + "Port", "Port :", "[1 ; 65535]");
}

void CQVPropPageNetwork::ShowPort(const TListenerFields& fields)
{
    const bool active = fields.active->isChecked();
    EnableField(fields.port, active);
    fields.port->SetText(active ? std::to_string(fields.stored->port) : "");
}

void CQVPropPageNetwork::OnBasePortChange()
{
    m_lastPort->SetNumber(std::min(GetPort(*m_basePort) + kDynamicPortCount - 1, kHighestPort));
}

bool CQVPropPageNetwork::Store()
{
    if (!Validate())
        return false;
    Write();
    return true;
}

void CQVPropPageNetwork::Fill()
{
    m_listeners[kVisionV3].box->hide();
    for (const TListenerFields& fields : m_listeners)
    {
        fields.active->setChecked(fields.stored->active);
        ShowPort(fields);
    }
    m_basePort->SetNumber(GetPortManager().GetBasePort());
    OnBasePortChange();
}

bool CQVPropPageNetwork::Validate()
{
    std::vector<TListenerFields> ticked;
    std::ranges::copy_if(m_listeners, std::back_inserter(ticked), [](const auto& fields) { return fields.active->isChecked(); });

    for (const TListenerFields& fields : ticked)
    {
        if (!HoldsPort(*fields.port))
            return RefuseListener(fields, AboutPort(fields.name, kOutOfRange));
        if (GetPortManager().IsReserved(GetPort(*fields.port), fields.stored->active ? fields.stored->port : 0))
            return RefuseListener(fields, AboutPort(fields.name, "est déjà utilisé.")); // not translated
    }
    if (!HoldsPort(*m_basePort))
        return Refuse(AboutPort("dynamique", kOutOfRange), m_basePort);
    std::set<uint16_t> taken;
    for (const TListenerFields& fields : ticked)
    {
        if (!taken.insert(GetPort(*fields.port)).second)
            return RefuseListener(fields, "Les ports doivent être différents.");
    }
    for (const TListenerFields& fields : ticked)
    {
        if (!CQVPortManager::IsTCPPortFree(GetPort(*fields.port)))
            return RefuseListener(fields,
                                  AboutPort(fields.name, "saisi est déjà utilisé par une autre application.")); // not translated
    }
    return true;
}

// The operator can only mend what he sees, so a hidden listener appears when it is the cause.
bool CQVPropPageNetwork::RefuseListener(const TListenerFields& fields, std::string_view message)
{
    fields.box->show();
    return Refuse(message, fields.port);
}

// The refresh releases the former ports and reserves the new ones.
void CQVPropPageNetwork::Write()
{
    for (const TListenerFields& fields : m_listeners)
    {
        fields.stored->active = fields.active->isChecked();
        if (fields.stored->active)
            fields.stored->port = GetPort(*fields.port);
    }
    GetPortManager().SetBasePort(GetPort(*m_basePort));
    GetApplication().RefreshLists();
}
