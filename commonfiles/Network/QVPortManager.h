// The local port numbers that the server has taken, so that two parts of it never pick the same one. It opens no port itself.
// There is one in the process. Any thread may call it, and its lock is a leaf.
#pragma once

#include "System/QVObject.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

class CQVPortManager : public CQVObject
{
public:
    static constexpr uint16_t kDefaultBasePort = 16384;

    std::string_view GetClassName() const override { return "CQVPortManager"; }

    void SetBasePort(uint16_t port) { m_basePort = port; }
    uint16_t GetBasePort() const { return m_basePort; }

    // Ports of sessions. The searches go upwards, start again at 1 after 65535, and answer 0 when everything is taken.
    bool Reserve(uint16_t port);
    uint16_t ReserveNext() { return ReserveFrom(m_basePort); }
    uint16_t ReserveFrom(uint16_t start);
    uint16_t ReservePair() { return ReservePairFrom(m_basePort); }
    uint16_t ReservePairFrom(uint16_t start); // the answer, which may be odd, and the port after it

    // Ports of the protocol servers. The application releases and reserves them anew whenever its settings change, and the
    // sessions that are running keep theirs.
    uint16_t ReserveListeningFrom(uint16_t start);
    void ReleaseListening();

    void Release(uint16_t port);
    void ReleaseAll();

    // A page that edits a port passes the one it already holds as the exception.
    bool IsReserved(uint16_t port, uint16_t exception = 0) const;

    // Whether the system would let us listen there.
    static bool IsTCPPortFree(uint16_t port);

    // The programs that hold the port, as "name (pid N)", where the system lets us see them; empty otherwise.
    static std::string DescribeTCPPortHolders(uint16_t port);

private:
    enum class Use
    {
        Session,
        Listening
    };

    uint16_t ReserveRun(uint16_t start, int length, Use use);

    std::atomic<uint16_t> m_basePort{kDefaultBasePort};
    mutable std::mutex m_mutex;
    std::map<uint16_t, Use> m_reserved;
};

CQVPortManager& GetPortManager();
