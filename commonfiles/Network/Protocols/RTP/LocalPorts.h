// A local port, or an even port and the one after it, reserved in the port manager for as long as the object holds them.
// It belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>

class LocalPorts
{
public:
    // Opens the sockets on the port; on failure it leaves none open.
    using Binder = std::function<bool(uint16_t port)>;

    LocalPorts() = default;
    ~LocalPorts() { Release(); }
    LocalPorts(const LocalPorts&) = delete;
    LocalPorts& operator=(const LocalPorts&) = delete;

    // The port manager does not know what other programs use, so these go on to the next port until `bind` succeeds.
    [[nodiscard]] bool AcquireOne(const Binder& bind);
    [[nodiscard]] bool AcquirePair(const Binder& bind);

    // A camera goes on sending to the ports of a session that was dropped, until it times that session out. These pairs are
    // therefore taken in turn, so that its pictures do not end up in the next stream.
    [[nodiscard]] bool AcquirePairInTurn(const Binder& bind);

    void Release();

    bool IsHeld() const { return m_count != 0; }
    uint16_t GetFirst() const { return m_first; } // after a failure, the last one that was tried

private:
    bool Acquire(uint16_t start, int count, const Binder& bind);

    uint16_t m_first = 0;
    int m_count = 0;
};
