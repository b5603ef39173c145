/*
 * Keeps a session's account, its keep-alive timer and its list of fluxes. Closing only sets flags;
 * PurgeFluxes, called again and again by the server, then audits and drops the closed fluxes. One
 * mutex guards the list and orders Close against AddFlux.
 */
#include "Servers/RealTime/QVContext.h"

#include "Servers/RealTime/Fluxes/QVDataFlux.h"
#include "System/Buffer/ByteIO.h"
#include "System/Random.h"

namespace
{

constexpr uint32_t kAliveMs = 60'000;

} // namespace

CQVRealTimeServer::CQVContext::CQVContext()
{
    std::array<uint8_t, CQVGUID::kStoredSize> secret{};
    RandomBytes(secret);
    CQVObject::SetGUID(ByteReader(secret).GUID());
}

bool CQVRealTimeServer::CQVContext::Authenticate(const CQVListUserRights& users, std::string_view name, std::string_view password)
{
    m_user.SetName(name);
    m_user.SetPassword(password);
    return users.Authenticate(m_user);
}

void CQVRealTimeServer::CQVContext::KeepAlive()
{
    // The timer starts before the flag is set, because HasTimedOut reads the flag first and must
    // not then meet a timer that never ran.
    m_aliveTimer.Start(kAliveMs);
    m_pinged = true;
}

void CQVRealTimeServer::CQVContext::Close()
{
    // The lock covers both the flag and the loop. Without it, AddFlux could add a flux after the
    // loop had passed, and that flux would stay open.
    const std::lock_guard lock(m_fluxesMutex);
    m_closing = true;
    for (const FluxPtr& flux : m_fluxes)
        flux->Close();
}

bool CQVRealTimeServer::CQVContext::AddFlux(FluxPtr flux)
{
    const std::lock_guard lock(m_fluxesMutex);
    if (m_closing)
        return false;
    m_fluxes.push_back(std::move(flux));
    return true;
}

auto CQVRealTimeServer::CQVContext::FindFlux(CQVGUID guid) const -> FluxPtr
{
    const std::lock_guard lock(m_fluxesMutex);
    const auto found = std::ranges::find(m_fluxes, guid, &CQVDataFlux::GetGUID);
    return found != m_fluxes.end() ? *found : nullptr;
}

bool CQVRealTimeServer::CQVContext::StopFlux(CQVGUID guid) const
{
    const FluxPtr flux = FindFlux(guid);
    if (flux)
        flux->Close();
    return flux != nullptr;
}

auto CQVRealTimeServer::CQVContext::BindFlux(CQVGUID guid, int32_t channel) const -> FluxPtr
{
    const FluxPtr flux = FindFlux(guid);
    return flux && flux->Bind(channel) ? flux : nullptr;
}

void CQVRealTimeServer::CQVContext::PurgeFluxes()
{
    // Declared outside the locked block, so that auditing and the release of these fluxes happen
    // without the mutex.
    std::vector<FluxPtr> ended;
    {
        const std::lock_guard lock(m_fluxesMutex);
        std::vector<FluxPtr> open;
        for (FluxPtr& flux : m_fluxes)
            (flux->IsClosing() ? ended : open).push_back(std::move(flux));
        m_fluxes = std::move(open);
    }
    for (const FluxPtr& flux : ended)
        flux->AuditEnd();
}
