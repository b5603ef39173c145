/*
 * Receives the tickets of one till and passes each on as pulses of inputs and as a bubble. Start
 * opens a TillLink from the present settings, unless ClaimPort has already made one, and the link
 * hands each ticket to Publish until Stop destroys it; a changed connection setting thus counts
 * from the next link on. The constructor makes the event inputs of every XML protocol at once, and
 * the chosen protocol decides which of them GetIO shows, Publish pulses and Exchange saves.
 */
#include "Ticket/QVTicketCaisse.h"

#include "Bubble/Typed/QVBubbleRecords.h"
#include "System/Config/SettingsArchive.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "Ticket/TillLink.h"

namespace
{

constexpr uint32_t kMostTicketsHeld = 25;
constexpr uint32_t kTicketLifeMs = 1000;
constexpr int32_t kTicketEvent = 0;

} // namespace

// Covers the inputs of all protocols, not only the present one, so that a later SetProtocol finds
// their owner's name and GUID already set.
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
        // Each format has events and so gets its block here, which the at() calls of GetIO and
        // Exchange rely on. A deque leaves its elements where they are as it grows at the end.
        for (const TTillEvent& event : format.events)
            m_eventInputs[format.protocol].emplace_back().SetEventType(event.type);
    }
    // Comes last, since it hands the GUID to the distributor and to every input made above.
    SetGUID(NewGUID());
}

CQVTicketCaisse::~CQVTicketCaisse() = default; // where the link is a whole type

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
    // The event inputs are counted from 1: with the five events of Strator, 5 gives the last one
    // and 6 gives null, which ends the loop in Publish.
    if (index < 0 || index > std::ssize(block))
        return nullptr;
    return index == 0 ? &m_mainInput : &block[index - 1];
}

std::unique_ptr<TillLink> CQVTicketCaisse::OpenLink()
{
    // The callback holds this object's address, so the link must be gone before the object is.
    const auto publish = [this](const TTicket& ticket) { Publish(ticket); };
    switch (m_mode)
    {
    case TillMode::Serial: return TillLink::OpenSerial(GetName(), m_portName, m_serial, m_protocol, publish);
    case TillMode::TCP: return TillLink::Listen(GetName(), m_tcpPort, m_protocol, publish);
    }
    QV_WARNING("ticket", "till '%s' : connection mode %d unknown", GetName().c_str(), static_cast<int>(m_mode));
    return nullptr;
}

bool CQVTicketCaisse::ClaimPort()
{
    if (m_mode != TillMode::TCP || m_tcpPort == 0 || m_link)
        return true;
    m_link = OpenLink();
    // A link whose claim failed is kept, and Start goes on with it.
    return !m_link || m_link->Claim();
}

bool CQVTicketCaisse::Start()
{
    if (IsStarted())
        return true;
    if (!m_link)
        m_link = OpenLink();
    if (!m_link)
        return false;
    // Cleared before the link runs, or a first ticket's pulse could be wiped out.
    ForEachInput([](CQVIOTicketCaisse& input) { input.SetRawValue(0); });
    m_link->Start();
    return true;
}

bool CQVTicketCaisse::IsStarted() const
{
    return m_link && m_link->IsStarted();
}

void CQVTicketCaisse::Stop()
{
    if (!m_link)
        return;
    // The link goes first, so that no ticket can set the main input again once it is undefined.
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
    // An event pulses its input even when the ticket is not new; a ticket without a known type
    // matches none.
    for (int index = 1; CQVIOTicketCaisse* input = GetIO(index); ++index)
    {
        if (input->GetEventType() == ticket.eventType)
            input->SetRawValue(1);
    }
    m_distributor->Add(bubble);

    QV_INFO("ticket", "receive new ticket%s", ticket.details.c_str());
    QV_DEBUG("ticket", "%s", ticket.text.c_str());
}

void CQVTicketCaisse::Exchange(SettingsArchive& archive)
{
    using enum SettingsArchive::Width;
    archive.Identity(*this, SettingsArchive::Scrambling::InXml, [&] {
        archive.Value({"MODE", "mode"}, m_mode);
        // The mode is exchanged first, because it selects which connection settings follow, on
        // loading as well.
        if (m_mode == TillMode::Serial)
        {
            archive.Value({"PORT", "com-port"}, m_portName);
            archive.Value({"PORT_BAUDRATE", "com-baudrate"}, m_serial.speed);
            archive.Value({"PORT_BYTESIZE", "com-bytesize"}, m_serial.dataBits, Byte);
            archive.Value({"PORT_STOPBITS", "com-stopbits"}, m_serial.stopBits, Byte);
            archive.Value({"PORT_PARITY", "com-parity"}, m_serial.parity, Byte);
            archive.Value({"PORT_DTR", "com-dtr"}, m_serial.dtr, Byte);
            archive.Value({"PORT_RTS", "com-rts"}, m_serial.rts, Byte);
        }
        else if (m_mode == TillMode::TCP)
            archive.Value({"TCP", "tcp-port"}, m_tcpPort);
        archive.Value({"PROTOCOL", "protocol"}, m_protocol);
        archive.Value({"STORE", "store"}, m_stored);
        m_storeSettings.Exchange(archive, "GLOBAL_STORE_PERIOD");

        archive.Section({"I/O", "io"}, [&] { archive.Object(m_mainInput); });
        // Only the inputs of the present protocol are saved; whatever is stored is loaded.
        for (const TTillFormat& format : GetXmlTillFormats())
        {
            if (!archive.IsLoading() && format.protocol != m_protocol)
                continue;
            InputBlock& block = m_eventInputs.at(format.protocol);
            archive.Sections({format.branchName, format.elementName}, block.size(), [&](size_t index) {
                if (index < block.size())
                    archive.Object(block[index]);
            });
        }
    });
}

void CQVListTicketCaisse::StartAll() const
{
    // A till that fails to start does not keep the next ones from starting.
    for (const auto& till : *this)
        till->Start();
}

void CQVListTicketCaisse::StopAll() const
{
    for (const auto& till : *this)
        till->Stop();
}
