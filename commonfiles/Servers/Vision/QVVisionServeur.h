// The listener of the vision protocol (docs/vision-protocol.md). Each accepted connection is a CQVVisionSocket with a thread of
// its own, so that a client that reads slowly, or a long search, holds up nobody else. The server's thread "CQVVisionServeur"
// looks after them as CQVClientServer says.
//
// The application owns it, wires it once, fills its registry while it is stopped, starts and stops it from one thread, and
// stops it before it goes (CQVClientServer). The registry locks itself, and its objects outlive every connection. Lock order: the
// list of connections (the socket's sessions, checked), then the registry, a leaf.
#pragma once

#include "Servers/QVClientServer.h"

class CQVVisionServeur : public CQVClientServer
{
public:
    CQVVisionServeur();
    std::string_view GetClassName() const override { return "CQVVisionServeur"; }

private:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;
};
