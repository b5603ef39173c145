// The pipe on which managed applications announce their installation, loading, starts and stops, each with its descriptor.
// The application object owns it, and only its pipe thread calls it while the service runs.
#pragma once

#include "monitor/App/QVPipeServer.h"

namespace Monitor
{

class CQVManager;
class CQVObserver;
struct TVerifiedApp;

inline constexpr const char* kCommandPipe = "tovumonitor";

class CQVCommandPipe : public CQVPipeServer
{
public:
    CQVCommandPipe(CQVManager& manager, CQVObserver& observer) : m_manager(manager), m_observer(observer) {}

private:
    bool TakeMessage(TClient& client) override;
    void Execute(std::string_view command, const TVerifiedApp& described);

    CQVManager& m_manager;
    CQVObserver& m_observer;
};

} // namespace Monitor
