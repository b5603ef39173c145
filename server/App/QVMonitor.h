// The server's end of the watchdog link (docs/monitor-protocols.md): it registers with tovumonitor, tells it how to start the
// server again and answers its heartbeats on the thread "CQVMonitor". The application owns it, and registers and unregisters on
// its own thread.
#pragma once

#include "System/IO/QVPipe.h"
#include "System/Thread/QVThread.h"

class CQVMonitor : public CQVObject
{
public:
    ~CQVMonitor() override { Unregister(); }

    std::string_view GetClassName() const override { return "CQVMonitor"; }

    bool Register(); // false when no monitor runs: the server then goes unwatched
    void Unregister();

private:
    enum class Order : int32_t
    {
        Register,
        Unregister
    };

    bool SendOrder(Order order) const;
    void Serve();
    bool OpenHeartbeat(CQVPipe& pipe) const;

    uint32_t m_instance = 0;
    CQVThread m_thread{"CQVMonitor"};
};
