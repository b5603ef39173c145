// The listener of the vision protocol (docs/vision-protocol.md). Its thread "CQVVisionServeur" serves every connection in
// list order, one frame each a round, gathers their byte counts and destroys those that ended. It sleeps on each connection's
// ring, named at accept and withdrawn before the connection goes, and on the list, which wakes it for a new connection; without
// a connection nothing else does.
//
// The application owns it, wires it once, fills its registry while it is stopped, and starts and stops it from one thread. The
// registry locks itself, and its objects outlive every connection. Lock order: the list of connections, then the registry.
#pragma once

#include "Servers/QVClientServer.h"

class CQVVisionServeur : public CQVClientServer
{
public:
    CQVVisionServeur();
    ~CQVVisionServeur() override;
    std::string_view GetClassName() const override { return "CQVVisionServeur"; }

    [[nodiscard]] bool Start(uint16_t port); // true, too, when it is already started
    void Stop();
    bool IsStarted() const { return m_thread.IsStarted(); }

private:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;
    bool Step();
    void PurgeEnded();

    CQVThread m_thread;
};
