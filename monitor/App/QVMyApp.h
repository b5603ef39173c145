// The monitor's application object: it owns every module, and starts and stops them in a fixed order on the main thread.
// Its own thread serves the pipes.
#pragma once

#include "monitor/App/QVAppService.h"
#include "monitor/App/QVCommandPipe.h"
#include "monitor/App/QVRegistrationPipe.h"
#include "monitor/Applications/QVManager.h"
#include "monitor/Observer/QVObserver.h"
#include "monitor/Web/QVHTTPWrapper.h"
#include "monitor/commonfiles/Network/Protocols/QVHTTPServer.h"

namespace Monitor
{

class CQVMyApp : public CQVAppService
{
public:
    explicit CQVMyApp(CQVGlobal& registry);

    bool OnStart(const std::string& arguments) override;
    void OnStop() override;
    bool UseCommonDataDirectory() const override { return true; }

private:
    bool Run();

    // Each comes after what it uses.
    CQVParams m_params;
    CQVDateLog m_journal;
    CQVWatchedPrograms m_watched{m_journal};
    CQVObserver m_observer{m_params, m_journal};
    CQVManager m_manager{m_params, m_journal, m_observer};
    CQVHTTPWrapper m_httpHandler{*this, m_observer};
    CQVHTTPServer m_httpServer;
    CQVRegistrationPipe m_registrationPipe{m_journal, m_watched, m_manager};
    CQVCommandPipe m_commandPipe{m_manager, m_observer};
    CQVThread m_pipeThread{"CQVMyApp", [this] { return Run(); }};
};

} // namespace Monitor
