/*
 * Turns orders read from the pipe into calls on the watchdog list kept here or on the application
 * manager. TakeMessage takes the user from the connection's peer, since the message itself carries
 * nothing but an order and a number. Register and Unregister work on the list, while the start,
 * stop and reconnect orders go to the manager with the number written as text.
 */
#include "monitor/App/QVRegistrationPipe.h"

#include "monitor/Applications/QVManager.h"
#include "monitor/QVDateLog.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVFieldReader.h"

namespace Monitor
{
namespace
{

// The position of a name is its number on the pipe, from 0 for Register to 9 for Reconnect, so a
// name put in between would change what clients ask for.
enum class Order : int32_t
{
    Register,
    Unregister,
    StartByHand,
    StartBySystem,
    StartByMonitor,
    StopByHand,
    StopBySystem,
    StartFromCloud,
    StopFromCloud,
    Reconnect
};

} // namespace

bool CQVRegistrationPipe::TakeMessage(TClient& client)
{
    int32_t order = 0;
    uint32_t value = 0;
    const auto message = client.connection->Read(sizeof order + sizeof value);
    if (!message)
        return false;
    CQVFieldReader(*message).Read(order, value);
    LogInfo("monitor", "new pipe order %d", order);

    const platform::PipePeer& sender = client.connection->GetPeer();
    const uint32_t user = sender.identity.user;
    const std::string link = std::to_string(value);
    // Order 2 with value 7 starts link "7" by hand. A number outside the enum matches no case: it
    // does nothing, and the answer is still true.
    switch (static_cast<Order>(order))
    {
    case Order::Register: Register(value, sender); break;
    case Order::Unregister: Unregister(value, user); break;
    case Order::StartByHand: m_manager.StartApplication(link, Origin::StartedByHand, user); break;
    case Order::StartBySystem: m_manager.StartApplication(link, Origin::StartedBySystem, user); break;
    case Order::StartByMonitor: m_manager.StartApplication(link, Origin::StartedByMonitor, user); break;
    case Order::StartFromCloud: m_manager.StartApplication(link, Origin::StartedFromCloud, user); break;
    case Order::StopByHand: m_manager.StopApplication(link, Origin::StoppedByHand, user); break;
    case Order::StopBySystem: m_manager.StopApplication(link, Origin::StoppedBySystem, user); break;
    case Order::StopFromCloud: m_manager.StopApplication(link, Origin::StoppedFromCloud, user); break;
    case Order::Reconnect:
        if (CQVApplication* const application = m_manager.FindApplication(link, user))
            application->Reconnect();
        break;
    }
    return true;
}

void CQVRegistrationPipe::Register(uint32_t id, const platform::PipePeer& sender)
{
    DeleteEndedWatchdogs(); // one of them may still hold this id's pipe
    const uint32_t user = sender.identity.user;
    // The new watchdog is not in the count yet, and those that have ended were swept out above, so
    // they take up no place.
    if (!m_cap.Admits(user, std::ranges::count(m_watchdogs, user, &CQVWatchdog::GetOwner)))
        return;
    // A watchdog that fails to start must leave the list, or it would count against its user.
    if (!m_watchdogs.emplace_back(m_journal, m_watched, id, sender).Start())
        m_watchdogs.pop_back();
}

void CQVRegistrationPipe::Unregister(uint32_t id, uint32_t user)
{
    const auto watchdog = std::ranges::find(m_watchdogs, id, &CQVWatchdog::GetRegistrationId);
    // An unknown id and one that belongs to somebody else end alike, with nothing done.
    if (watchdog == m_watchdogs.end() || !MayControl(user, watchdog->GetOwner()))
        return;
    watchdog->Stop();
    m_watchdogs.erase(watchdog);
}

void CQVRegistrationPipe::DeleteEndedWatchdogs()
{
    m_watchdogs.remove_if([](const CQVWatchdog& watchdog) { return watchdog.HasEnded(); });
}

} // namespace Monitor
