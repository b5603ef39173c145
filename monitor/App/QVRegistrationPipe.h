// The pipe of 8-byte orders, on which programs register and unregister their heartbeat, and start and stop managed applications
// by number. It owns the watchdogs, of which a user other than root has at most 16, pending or watching. The application object
// owns it, and only its pipe thread calls it while the service runs.
#pragma once

#include "monitor/App/QVPipeServer.h"
#include "monitor/QVUserCap.h"
#include "monitor/Watchdog/QVWatchdog.h"

namespace Monitor
{

class CQVManager;

class CQVRegistrationPipe : public CQVPipeServer
{
public:
    static constexpr size_t kMostWatchdogsPerUser = 16;

    CQVRegistrationPipe(CQVDateLog& journal, CQVWatchedPrograms& watched, CQVManager& manager)
        : m_journal(journal), m_watched(watched), m_manager(manager)
    {
    }

    void DeleteEndedWatchdogs();
    void DeleteWatchdogs() { m_watchdogs.clear(); }

private:
    bool TakeMessage(TClient& client) override;
    void Register(uint32_t id, const platform::PipePeer& sender);
    void Unregister(uint32_t id, uint32_t user);

    CQVDateLog& m_journal;
    CQVWatchedPrograms& m_watched;
    CQVManager& m_manager;
    CQVList<CQVWatchdog> m_watchdogs;
    CQVUserCap m_cap{m_journal, kMostWatchdogsPerUser, "registrations"};
};

} // namespace Monitor
