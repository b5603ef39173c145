// The monitor's application object: it owns every module, and starts and stops them in a fixed order on the main thread.
// Its own thread serves the pipes.
#pragma once

#include "monitor/App/QVAppService.h"
#include "monitor/App/QVRegistrationPipe.h"
#include "monitor/QVDateLog.h"
#include "monitor/QVParams.h"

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
    CQVRegistrationPipe m_registrationPipe{m_journal};
    CQVThread m_pipeThread{"CQVMyApp", [this] { return Run(); }};
};

} // namespace Monitor
