#include "Periphs/Drivers/ONVIF/QVModuleIOONVIF.h"

#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "System/Log.h"

namespace
{

constexpr size_t kMaxRelays = 32;
constexpr uint32_t kRetryPauseMs = 1000;

} // namespace

bool CQVModuleIOONVIF::Connect()
{
    m_device.ConfigureClient(m_client);
    return true;
}

bool CQVModuleIOONVIF::Disconnect()
{
    m_client.Disconnect();
    m_relays.reset();
    return true;
}

// While a relay does not follow, the watchdog runs; at its end everything begins anew, with the device's clock. A device that
// does not list its relays ends the connection at once, so that the log and the journal name why, as for its video; the stream
// base paces the next attempts, doubling to 30 s for a refused login, which keeps the account from being locked.
bool CQVModuleIOONVIF::Process()
{
    if (!m_relays && !ListRelays())
    {
        Lose(m_client.GetFault().code == LinkFault::Unauthorized ? "onvif login refused" : "no onvif relay list");
        return false;
    }
    if (m_check.IsExpired() && !IsStillThere())
    {
        Lose("onvif device lost");
        return false;
    }
    const auto following = std::ranges::count_if(*m_relays, [this](TRelay& relay) { return Follow(relay); });
    if (following == std::ssize(*m_relays))
        RestartTimeout();
    m_client.TransferFlowStat(GetFlowStat());
    return false;
}

void CQVModuleIOONVIF::Lose(std::string_view why)
{
    SetFault(m_client.GetFault(), why);
    for (CQVOutputLogic* point : GetOutputs())
    {
        if (!point->IsRawUndefined())
            point->SetDeviceFault(true);
    }
    m_client.Disconnect();
    m_client.TransferFlowStat(GetFlowStat());
    EndConnection(Retry::Backoff);
}

bool CQVModuleIOONVIF::IsStillThere()
{
    std::vector<TOnvifRelayOutput> outputs;
    const size_t capacity = std::min(GetOutputs().size(), kMaxRelays);
    const bool answered =
        m_client.SendGetRelayOutputs() && m_client.Await([&] { return m_client.ReadGetRelayOutputs(outputs, capacity); });
    m_check.Start(kCheckPeriodMs);
    return answered || IsStopRequested();
}

bool CQVModuleIOONVIF::ListRelays()
{
    TOnvifCapabilities capabilities;
    std::vector<TOnvifRelayOutput> outputs;
    const size_t capacity = std::min(GetOutputs().size(), kMaxRelays);
    if (!m_client.OpenSession(capabilities) || !m_client.SendGetRelayOutputs() ||
        !m_client.Await([&] { return m_client.ReadGetRelayOutputs(outputs, capacity); }))
        return false;
    m_relays.emplace();
    for (const TOnvifRelayOutput& output : outputs)
        m_relays->push_back({output.token, GetOutputs()[m_relays->size()]});
    m_check.Start(kCheckPeriodMs);
    SetConnected(true);
    return true;
}

// A point that nothing drives leaves its relay alone.
bool CQVModuleIOONVIF::Follow(TRelay& relay)
{
    if (relay.point->IsRawUndefined())
        return true;
    const bool wanted = relay.point->GetRawValue() != 0;
    if (relay.state == wanted || !relay.retryPause.IsExpired())
        return relay.state == wanted;

    if (m_client.SendSetRelayOutputState(relay.token, wanted) && m_client.AwaitResponse())
    {
        relay.state = wanted;
        relay.refusalLogged = false;
        relay.point->SetDeviceFault(false);
        return true;
    }
    relay.state.reset();
    relay.point->SetDeviceFault(true);
    relay.retryPause.Start(kRetryPauseMs);
    if (!IsStopRequested() && !std::exchange(relay.refusalLogged, true))
        QV_WARNING("io", "relay %s of %s was not switched : %s", relay.token.c_str(), m_device.GetLabel().c_str(),
                   m_client.DescribeFault().c_str());
    return false;
}
