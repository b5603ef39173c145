/*
 * Edits one till at a time: SetObject finds it from a tree node, Fill copies it into the widgets,
 * and Store writes the widgets back once FindRefusal has nothing to say. The connection radios and
 * the serial dialog write to the till outside that path, and ShowConnection then redraws the
 * fields that depend on the mode. SetObject has to come before the others, since they use m_till
 * without a check. Ports are shared with the rest of the application through its port manager.
 */
#include "Pages/Tickets/QVPropPageTicket.h"

#include "App/QVMyApp.h"
#include "Network/QVPortManager.h"
#include "Pages/Devices/QVDialConfigCOM.h"
#include "Pages/PortValidator.h"
#include "Pages/TextRules.h"
#include "System/NativeText.h"
#include "Ticket/QVTicketCaisse.h"
#include "Toolkit/Prompts.h"

#include <QButtonGroup>
#include <QTimer>

namespace
{

constexpr std::pair<TillProtocol, std::string_view> kProtocols[] = {
    {TillProtocol::RawText, "ANSI"},         // not translated
    {TillProtocol::Magic, "Magic"},          // not translated
    {TillProtocol::Strator, "Strator"},      // not translated
    {TillProtocol::Tacticash, "Tactic4$h"},  // not translated
    {TillProtocol::Pharmagest, "Pharmagest"} // not translated
};                                           // not translated

// The device that the port name stands for, as the till will open it: "COM1" is /dev/ttyS0.
std::string GetSerialDeviceText(std::string_view portName)
{
    return portName.empty() ? std::string() : FromNative(platform::GetSerialDevicePath(ToNative(portName)));
}

} // namespace

CQVPropPageTicket::CQVPropPageTicket(CQVListTicketCaisse& tills) : CQVMyPropertyPage(kObjectPage), m_tills(tills)
{
    Form form(this);
    Form group = form.AddGroup("Caisse");
    // The callback changes only the text of the tree item; the till gets its name in Store.
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    Form connection = group.AddGroup("Connexion");
    Form serial = connection.AddRow();
    m_serial = serial.AddRadio("serial", "Port COM", [this] { OnConnectionClicked(false); });
    m_serialSettings = serial.AddButton("serialSettings", "Paramètres...", [this] { OnSerialSettings(); });
    m_serialDevice = serial.AddValue("serialDevice");
    Form tcp = connection.AddRow();
    m_tcp = tcp.AddRadio("tcp", "Port TCP", [this] { OnConnectionClicked(true); });
    m_port = tcp.AddNumber("port", {});
    auto* modes = MakeChild<QButtonGroup>(this); // the two radios sit in rows of their own
    modes->addButton(m_serial);
    modes->addButton(m_tcp);
    m_port->setValidator(MakeChild<PortValidator>(m_port));
    m_protocol = group.AddNameCombo("protocol", "Protocole :");
    for (const auto& [protocol, text] : kProtocols)
        m_protocol->AddItem(text, static_cast<int64_t>(protocol));
    m_record = group.AddCheck("record", "Enregistrement", [this] { OnRecordClicked(); });
}

void CQVPropPageTicket::SetObject(const CQVTreeObject& node)
{
    m_till = FindObject<CQVTicketCaisse>(node);
    Fill();
}

void CQVPropPageTicket::Fill()
{
    m_name->SetText(m_till->GetName());
    (m_till->GetMode() == TillMode::TCP ? m_tcp : m_serial)->setChecked(true);
    // A protocol that kProtocols lacks leaves the box with no choice. Store then skips the
    // protocol, so the till keeps the one it had.
    if (!m_protocol->SelectValue(static_cast<int64_t>(m_till->GetProtocol())))
        m_protocol->setCurrentIndex(-1);
    m_record->setChecked(m_till->IsStored());
    ShowConnection();
}

// Follows the radio rather than the till's mode, which changes only in Store. The enabled state
// that the port field gets here is also the page's record of the mode last shown, which
// OnConnectionClicked reads.
void CQVPropPageTicket::ShowConnection()
{
    const bool tcp = m_tcp->isChecked();
    m_serialSettings->setEnabled(!tcp);
    SetPlainText(m_serialDevice, tcp ? std::string() : GetSerialDeviceText(m_till->GetPortName()));
    m_port->setEnabled(tcp);
    if (tcp)
        m_port->SetNumber(m_till->GetTCPPort());
    else
        m_port->clear();
}

// Only a change of mode picks a port: a second click on "Port TCP" keeps it. The application reserves the listening ports of the
// tills whenever it refreshes its lists.
void CQVPropPageTicket::OnConnectionClicked(bool tcp)
{
    // The radio has already switched when this runs, but the port field still has the state of the
    // mode before the click. If both agree, nothing changed, and going on would replace a port
    // that was typed but not yet stored.
    if (tcp == m_port->isEnabled())
        return;
    CQVPortManager& ports = GetPortManager();
    // The port goes into the till first because ShowConnection reads it from there. When no port
    // is free it is 0, which FindRefusal turns down. On the way back to serial the reservation is
    // given up but the till keeps the number; a later return to TCP searches again.
    if (tcp)
        m_till->SetTCPPort(FindFreePort());
    else if (m_till->GetTCPPort() != 0)
        ports.Release(m_till->GetTCPPort());
    ShowConnection();
}

uint16_t CQVPropPageTicket::FindFreePort() const
{
    const CQVPortManager& ports = GetPortManager();
    // The counter is wider than a port: a uint16_t would wrap from 65535 to 0, and the loop would
    // not end.
    for (uint32_t port = kFirstFreePort; port <= UINT16_MAX; ++port)
    {
        // Both tests are needed: a port may be reserved within the application without being open
        // yet, or be held by another program.
        if (!ports.IsReserved(static_cast<uint16_t>(port)) && CQVPortManager::IsTCPPortFree(static_cast<uint16_t>(port)))
            return static_cast<uint16_t>(port);
    }
    return 0;
}

void CQVPropPageTicket::OnSerialSettings()
{
    CQVDialConfigCOM dialog(this, m_till->GetPortName(), m_till->GetSerialParameters());
    if (!dialog.DoModal())
        return;
    m_till->SetPortName(dialog.GetPortName());
    m_till->SetSerialParameters(dialog.GetSettings());
    ShowConnection();
}

// The typed values are stored first, so the rebuilt tree loses none of them; a refusal puts the box back.
void CQVPropPageTicket::OnRecordClicked()
{
    if (!Store())
    {
        m_record->setChecked(!m_record->isChecked());
        return;
    }
    // Store leaves this flag out, so it is set here, once the other values have been accepted.
    m_till->SetStored(m_record->isChecked());
    // The rebuild waits for the event loop, so it does not run inside the click handler of a
    // widget of this page. With the page as context, Qt drops the call if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { GetHost().RebuildTree(); });
}

std::string_view CQVPropPageTicket::FindRefusal() const
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return refusal;
    if (!m_tcp->isChecked())
        return {};
    const int64_t port = m_port->GetNumber();
    // The range is checked before the casts below: 65537 cast to uint16_t would pass for port 1.
    if (port < 1 || port > 65535)
        return "Le numéro de port doit être compris entre 1 et 65535.";
    if (GetPortManager().IsReserved(static_cast<uint16_t>(port), m_till->GetTCPPort()))
        return "Le numéro de port est déjà utilisé.";
    if (!CQVPortManager::IsTCPPortFree(static_cast<uint16_t>(port)))
        return "Le numéro de port saisi est déjà utilisé par une autre application.";
    return {};
}

// Nothing is written until every check has passed, so a refused page leaves the till as it was.
// The cast of the port relies on the range check in FindRefusal.
bool CQVPropPageTicket::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal, m_tcp->isChecked() ? m_port : nullptr);
    m_till->SetName(m_name->GetText());
    m_till->SetMode(m_tcp->isChecked() ? TillMode::TCP : TillMode::Serial);
    if (m_tcp->isChecked())
        m_till->SetTCPPort(static_cast<uint16_t>(m_port->GetNumber()));
    if (m_protocol->currentIndex() >= 0)
        m_till->SetProtocol(static_cast<TillProtocol>(m_protocol->GetValue()));
    // This comes after the setters because the refresh reserves the listening ports of the tills,
    // and has to find the new mode and port.
    GetApplication().RefreshAll();
    return true;
}

bool CQVPropPageTicket::Delete(CQVObject* object)
{
    // The refresh that follows reserves the ports of the tills that are left.
    return m_tills.Delete(dynamic_cast<CQVTicketCaisse*>(object));
}
