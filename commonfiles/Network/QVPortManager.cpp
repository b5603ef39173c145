/*
 * Keeps the book of taken ports in m_reserved, each with its use, so that the listening ports can
 * be released apart from those of sessions. The searches all go through ReserveRun, which finds
 * and enters a run of ports under one hold of the lock.
 */
#include "Network/QVPortManager.h"

#include "Network/QVSocket.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "platform/PortHolders.h"

CQVPortManager& GetPortManager()
{
    static CQVPortManager manager;
    return manager;
}

bool CQVPortManager::Reserve(uint16_t port)
{
    const std::lock_guard lock(m_mutex);
    // Port 0 succeeds without an entry, so any number of callers may have it.
    return port == 0 || m_reserved.emplace(port, Use::Session).second;
}

uint16_t CQVPortManager::ReserveFrom(uint16_t start)
{
    return ReserveRun(start, 1, Use::Session);
}

uint16_t CQVPortManager::ReservePairFrom(uint16_t start)
{
    return ReserveRun(start, 2, Use::Session);
}

uint16_t CQVPortManager::ReserveListeningFrom(uint16_t start)
{
    return ReserveRun(start, 1, Use::Listening);
}

uint16_t CQVPortManager::ReserveRun(uint16_t start, int length, Use use)
{
    // Port 0 asks the system to choose, so it is never taken.
    if (start == 0 && length == 1)
        return 0;

    const std::lock_guard lock(m_mutex);
    int first = start;
    for (int tried = 0; tried < UINT16_MAX; ++tried, ++first)
    {
        // A run must not reach past 65535: a pair from 65535 would need 65536, so the search goes
        // on at 1.
        if (first == 0 || first + length - 1 > UINT16_MAX)
            first = 1;
        // The first taken port at or after the start decides. With 16384 taken, a pair from 16383
        // fails, since 16384 < 16385, and so does one from 16384; 16385 is next.
        const auto nextTaken = m_reserved.lower_bound(static_cast<uint16_t>(first));
        if (nextTaken != m_reserved.end() && nextTaken->first < first + length)
            continue;
        // The counter is an int because a uint16_t could never reach the end of a run that
        // includes 65535.
        for (int port = first; port < first + length; ++port)
            m_reserved.emplace(port, use);
        return static_cast<uint16_t>(first);
    }
    return 0;
}

void CQVPortManager::Release(uint16_t port)
{
    const std::lock_guard lock(m_mutex);
    m_reserved.erase(port);
}

void CQVPortManager::ReleaseListening()
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_reserved, [](const auto& entry) { return entry.second == Use::Listening; });
}

void CQVPortManager::ReleaseAll()
{
    const std::lock_guard lock(m_mutex);
    m_reserved.clear();
}

bool CQVPortManager::IsReserved(uint16_t port, uint16_t exception) const
{
    const std::lock_guard lock(m_mutex);
    return port != exception && m_reserved.contains(port);
}

bool CQVPortManager::IsTCPPortFree(uint16_t port)
{
    // Binds a throwaway socket, which closes again before the answer is out. The reservations are
    // not consulted.
    return CQVSocket().Create(port);
}

std::string CQVPortManager::DescribeTCPPortHolders(uint16_t port)
{
    std::string holders;
    for (const platform::PortHolder& holder : platform::FindTcpPortHolders({platform::kAnyAddress, port}))
        holders += Format("%s%s (pid %u)", holders.empty() ? "" : ", ", FromNative(holder.name).c_str(), holder.process);
    return holders;
}
