#include "Ticket/QVTicketCaisse.h"

#include "Bubble/Typed/QVBubbleRecords.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "Ticket/TillLink.h"

namespace
{

constexpr uint32_t kMostTicketsHeld = 25;
constexpr uint32_t kTicketLifeMs = 1000;
constexpr int32_t kTicketEvent = 0;

} // namespace

template <class Action>
void CQVTicketCaisse::ForEachInput(Action action)
{
    action(m_mainInput);
    for (auto& [protocol, block] : m_eventInputs)
        std::ranges::for_each(block, action);
}

CQVTicketCaisse::CQVTicketCaisse()
    : m_distributor(std::make_shared<CQVBubbleDistributor>(kMostTicketsHeld, kTicketLifeMs, kRecordedRingMegabytes))
{
    m_mainInput.SetEventType(kTicketEvent);
    for (const TTillFormat& format : GetXmlTillFormats())
    {
        for (const TTillEvent& event : format.events)
            m_eventInputs[format.protocol].emplace_back().SetEventType(event.type);
    }
    SetGUID(NewGUID());
}

CQVTicketCaisse::~CQVTicketCaisse()
{
    Stop();
}

void CQVTicketCaisse::SetGUID(CQVGUID guid)
{
    CQVObject::SetGUID(guid);
    m_distributor->SetStreamGUID(guid);
    ForEachInput([guid](CQVIOTicketCaisse& input) { input.SetOwnerGUID(guid); });
}

void CQVTicketCaisse::SetName(std::string_view name)
{
    CQVObject::SetName(name);
    ForEachInput([this](CQVIOTicketCaisse& input) { input.SetOwnerName(GetName()); });
}

const TTillFormat* CQVTicketCaisse::FindFormat() const
{
    const auto formats = GetXmlTillFormats();
    const auto found = std::ranges::find(formats, m_protocol, &TTillFormat::protocol);
    return found == formats.end() ? nullptr : &*found;
}

CQVIOTicketCaisse* CQVTicketCaisse::GetIO(int index)
{
    if (!FindFormat())
        return index == 0 && m_protocol == TillProtocol::RawText ? &m_mainInput : nullptr;
    InputBlock& block = m_eventInputs.at(m_protocol);
    if (index < 0 || index > std::ssize(block))
        return nullptr;
    return index == 0 ? &m_mainInput : &block[index - 1];
}

std::unique_ptr<TillLink> CQVTicketCaisse::OpenLink()
{
    const auto publish = [this](const TTicket& ticket) { Publish(ticket); };
    switch (m_mode)
    {
    case TillMode::Serial: return TillLink::OpenSerial(m_portName, m_serial, m_protocol, publish);
    case TillMode::TCP: return TillLink::Listen(m_tcpPort, m_protocol, publish);
    default: return nullptr;
    }
}

bool CQVTicketCaisse::Start()
{
    if (m_link)
        return true;
    m_link = OpenLink();
    if (!m_link)
        return false;
    ForEachInput([](CQVIOTicketCaisse& input) { input.SetRawValue(0); });
    m_link->Start();
    return true;
}

void CQVTicketCaisse::Stop()
{
    if (!m_link)
        return;
    m_link.reset();
    m_mainInput.SetRawUndefined(true);
}

void CQVTicketCaisse::Publish(const TTicket& ticket)
{
    CQVBubbleTicket bubble;
    bubble.Stamp(GetGUID(), GetCurrentFileTime());
    bubble.SetText(ticket.text);
    bubble.SetKeyFrame(ticket.isNew);

    // The inputs come first, so that whoever sees the ticket also sees its event.
    if (ticket.isNew)
        m_mainInput.SetRawValue(1);
    for (int index = 1; CQVIOTicketCaisse* input = GetIO(index); ++index)
    {
        if (input->GetEventType() == ticket.eventType)
            input->SetRawValue(1);
    }
    m_distributor->Add(bubble);

    QV_INFO("ticket", "receive new ticket%s", ticket.details.c_str());
    QV_DEBUG("ticket", "%s", ticket.text.c_str());
}

void CQVTicketCaisse::SaveTVX(CQVTVX& tree) const
{
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName());
    tree.AddInt("MODE", m_mode);
    if (m_mode == TillMode::Serial)
    {
        tree.AddString("PORT", m_portName);
        tree.AddInt("PORT_BAUDRATE", m_serial.speed);
        tree.AddByte("PORT_BYTESIZE", m_serial.dataBits);
        tree.AddByte("PORT_STOPBITS", m_serial.stopBits);
        tree.AddByte("PORT_PARITY", m_serial.parity);
        tree.AddByte("PORT_DTR", m_serial.dtr);
        tree.AddByte("PORT_RTS", m_serial.rts);
    }
    else if (m_mode == TillMode::TCP)
        tree.AddInt("TCP", m_tcpPort);
    tree.AddInt("PROTOCOL", m_protocol);
    tree.AddInt("STORE", m_stored);
    tree.AddInt("GLOBAL_STORE_PERIOD", m_storeSettings.useGlobal);
    tree.AddInt("STORE_PERIOD", m_storeSettings.periodMinutes);
    tree.AddInt("STORE_SIZE", m_storeSettings.sizeMegabytes);
    tree.AddString("STORE_PATH", m_storeSettings.path);

    const auto saveInput = [&](std::string_view branchName, const CQVIOTicketCaisse& input) {
        const auto branch = tree.WriteBranch(branchName);
        input.SaveTVX(tree);
    };
    saveInput("I/O", m_mainInput);
    if (const TTillFormat* format = FindFormat())
    {
        for (const CQVIOTicketCaisse& input : m_eventInputs.at(m_protocol))
            saveInput(format->branchName, input);
    }
}

void CQVTicketCaisse::LoadTVX(CQVTVX& tree)
{
    tree.GetInt("MODE", m_mode);
    if (m_mode == TillMode::Serial)
    {
        tree.GetString("PORT", m_portName);
        tree.GetInt("PORT_BAUDRATE", m_serial.speed);
        tree.GetByte("PORT_BYTESIZE", m_serial.dataBits);
        tree.GetByte("PORT_STOPBITS", m_serial.stopBits);
        tree.GetByte("PORT_PARITY", m_serial.parity);
        tree.GetByte("PORT_DTR", m_serial.dtr);
        tree.GetByte("PORT_RTS", m_serial.rts);
    }
    else if (m_mode == TillMode::TCP)
        tree.GetInt("TCP", m_tcpPort);
    tree.GetInt("PROTOCOL", m_protocol);
    tree.GetInt("STORE", m_stored);
    tree.GetInt("GLOBAL_STORE_PERIOD", m_storeSettings.useGlobal);
    tree.GetInt("STORE_PERIOD", m_storeSettings.periodMinutes);
    tree.GetInt("STORE_SIZE", m_storeSettings.sizeMegabytes);
    tree.GetString("STORE_PATH", m_storeSettings.path);

    if (const auto branch = tree.ReadBranch("I/O"))
        m_mainInput.LoadTVX(tree);
    for (const TTillFormat& format : GetXmlTillFormats())
    {
        InputBlock& block = m_eventInputs.at(format.protocol);
        auto next = block.begin();
        tree.ForEachBranch(format.branchName, [&] {
            if (next != block.end())
                (next++)->LoadTVX(tree);
        });
    }
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    SetName(tree.GetStringOr("NAME", GetName()));
}

void CQVTicketCaisse::SaveXML(CQVConfigFile& file) const
{
    file.AddGUID("identifier", GetGUID());
    file.AddString("name", GetName(), kScrambled);
    file.AddInt("mode", m_mode);
    if (m_mode == TillMode::Serial)
    {
        file.AddString("com-port", m_portName);
        file.AddUInt("com-baudrate", m_serial.speed);
        file.AddByte("com-bytesize", m_serial.dataBits);
        file.AddByte("com-stopbits", m_serial.stopBits);
        file.AddByte("com-parity", m_serial.parity);
        file.AddByte("com-dtr", m_serial.dtr);
        file.AddByte("com-rts", m_serial.rts);
    }
    else if (m_mode == TillMode::TCP)
        file.AddUShort("tcp-port", m_tcpPort);
    file.AddInt("protocol", m_protocol);
    file.AddInt("store", m_stored);
    file.AddInt("store-useglobal", m_storeSettings.useGlobal);
    file.AddUInt("store-period", m_storeSettings.periodMinutes);
    file.AddUInt("store-size", m_storeSettings.sizeMegabytes);
    file.AddString("store-path", m_storeSettings.path);

    const auto saveInput = [&](std::string_view elementName, const CQVIOTicketCaisse& input) {
        const auto node = file.WriteNode(elementName);
        input.SaveXML(file);
    };
    saveInput("io", m_mainInput);
    if (const TTillFormat* format = FindFormat())
    {
        for (const CQVIOTicketCaisse& input : m_eventInputs.at(m_protocol))
            saveInput(format->elementName, input);
    }
}

CQVTicketCaisse* CQVListTicketCaisse::FindByGUID(CQVGUID guid) const
{
    return FindIf([guid](const CQVTicketCaisse& till) { return till.GetGUID() == guid; });
}

void CQVListTicketCaisse::StartAll() const
{
    for (const auto& till : *this)
        till->Start();
}

void CQVListTicketCaisse::StopAll() const
{
    for (const auto& till : *this)
        till->Stop();
}

void CQVListTicketCaisse::SaveTVX(CQVTVX& tree) const
{
    const auto tills = tree.ReplaceBranch("TICKETS");
    for (const auto& till : *this)
    {
        const auto branch = tree.WriteBranch("TICKET");
        till->SaveTVX(tree);
    }
}

void CQVListTicketCaisse::LoadTVX(CQVTVX& tree)
{
    DeleteAll();
    if (const auto tills = tree.ReadBranch("TICKETS"))
        tree.ForEachBranch("TICKET", [&] { AddNew()->LoadTVX(tree); });
}

void CQVListTicketCaisse::SaveXML(CQVConfigFile& file) const
{
    const auto tills = file.WriteNode("tickets");
    for (const auto& till : *this)
    {
        const auto node = file.WriteNode("ticket");
        till->SaveXML(file);
    }
}
