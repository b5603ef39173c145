#include "monitor/App/QVMyApp.h"

namespace Monitor
{

CQVMyApp::CQVMyApp(CQVGlobal& registry) : CQVAppService(registry)
{
    Init("tovumonitor", CQVVersion::Make(5, 5, 3, 0));
}

// Whatever fails here, the rest of the service is still worth running.
bool CQVMyApp::OnStart(const std::string&)
{
    ReadDebugSettings();
    m_params.Load(GetAppDirectory() + "config.ini");
    m_params.LoadSetup(GetSetupPath());
    m_journal.Open(GetDataDirectory());
    m_journal.Add(CQVDateLog::kMonitor, GetAppName() + ' ' + GetVersion().ToString() + " service start");

    m_registrationPipe.Open(kRegistrationPipe);
    m_pipeThread.Start();
    return true;
}

void CQVMyApp::OnStop()
{
    m_journal.Add(CQVDateLog::kMonitor, GetAppName() + " service stop");
    m_pipeThread.Stop();
    m_registrationPipe.Close();
    m_registrationPipe.DeleteWatchdogs();
    m_journal.Close();
}

bool CQVMyApp::Run()
{
    const bool order = m_registrationPipe.Serve(m_pipeThread);
    m_registrationPipe.DeleteEndedWatchdogs();
    return order;
}

} // namespace Monitor
