// One session of the native protocol: a copy of the account as it was at login, and the fluxes that the client opened. Its GUID
// is the client's only credential from then on, so it is random and never logged.
//
// The server lists it until it has closed; connections share it. Any thread may use it, and its lock is a leaf.
#pragma once

#include "Servers/RealTime/QVRealTimeServer.h"
#include "Site/QVUserRights.h"
#include "System/Thread/RunTimeout.h"

class CQVRealTimeServer::CQVContext : public CQVObject
{
public:
    CQVContext();

    [[nodiscard]] bool Authenticate(const CQVListUserRights& users, std::string_view name, std::string_view password); // once
    const CQVUserRights& GetUser() const { return m_user; }
    const std::string& GetUserName() const { return m_user.GetName(); }

    void KeepAlive(); // a session that was never kept alive never times out
    bool HasTimedOut() const { return m_pinged && m_aliveTimer.IsExpired(); }
    void Close(); // and every flux
    bool IsClosing() const { return m_closing; }

    [[nodiscard]] bool AddFlux(FluxPtr flux); // false once the session is closing
    bool StopFlux(CQVGUID guid) const;
    FluxPtr BindFlux(CQVGUID guid, int32_t channel) const; // null when there is no such flux, or a connection has it already
    void PurgeFluxes();                                    // audits and drops those that are closing

private:
    FluxPtr FindFlux(CQVGUID guid) const;

    CQVUserRights m_user;
    RunTimeout m_aliveTimer;
    std::atomic<bool> m_pinged{false};
    std::atomic<bool> m_closing{false};

    mutable std::mutex m_fluxesMutex;
    std::vector<FluxPtr> m_fluxes;
};
