#include "monitor/App/QVMyApp.h"

#include "monitor/commonfiles/System/QVLog.h"
#include "platform/PortHolders.h"

namespace Monitor
{
namespace
{

// A value that is not positive keeps its default.
TAdmissionLimits ConnectionLimits(const CQVParams& params)
{
    const auto orDefault = [](int32_t value, size_t fallback) { return value > 0 ? static_cast<size_t>(value) : fallback; };
    return {.connections = orDefault(params.maxConnections, TAdmissionLimits::kDefaultConnections),
            .perAddress = orDefault(params.maxConnectionsPerAddress, TAdmissionLimits::kDefaultPerAddress)};
}

// Who keeps the web port from the service, for the trace: whoever looks into it needs the program to stop or to move.
std::string DescribePortHolders(uint16_t port)
{
    std::string holders;
    for (const platform::PortHolder& holder : platform::FindTcpPortHolders({platform::kAnyAddress, port}))
        holders += (holders.empty() ? " by " : ", ") + holder.name.Bytes() + " (pid " + std::to_string(holder.process) + ")";
    return holders;
}

} // namespace

CQVMyApp::CQVMyApp(CQVGlobal& registry) : CQVAppService(registry)
{
    Init("tovumonitor", CQVVersion::Make(5, 5, 3, 0));
    m_httpServer.AddWrapper(m_httpHandler);
    m_observer.ShowWatchedPrograms(m_watched);
}

// Whatever fails here, the rest of the service is still worth running.
bool CQVMyApp::OnStart(const std::string&)
{
    ReadDebugSettings();
    m_params.Load(GetAppDirectory() + "config.ini");
    m_params.LoadSetup(GetSetupPath());
    m_journal.Open(GetDataDirectory());
    m_journal.Add(CQVDateLog::kMonitor, GetAppName() + ' ' + GetVersion().ToString() + " service start");
    m_observer.Init(GetDataDirectory());

    m_registrationPipe.Open(kRegistrationPipe);
    m_commandPipe.Open(kCommandPipe);
    m_pipeThread.Start();
    m_manager.Start();
    m_httpServer.SetAllowedOrigins(m_params.allowedOrigins);
    m_httpServer.SetLimits(ConnectionLimits(m_params));
    if (!m_httpServer.Start(m_params.port))
    {
        m_journal.Add(CQVDateLog::kMonitor, "impossible to start http server on port " + std::to_string(m_params.port));
        LogWarning("http.server", "tcp port %d is in use%s", m_params.port, DescribePortHolders(m_params.port).c_str());
    }
    m_observer.Start();
    return true;
}

void CQVMyApp::OnStop()
{
    m_journal.Add(CQVDateLog::kMonitor, GetAppName() + " service stop");
    m_httpServer.Stop();
    m_observer.Stop();
    m_manager.Stop();
    m_pipeThread.Stop();
    m_registrationPipe.Close();
    m_commandPipe.Close();
    m_registrationPipe.DeleteWatchdogs();
    m_manager.DeleteApplications();
    m_journal.Close();
}

bool CQVMyApp::Run()
{
    const bool order = m_registrationPipe.Serve(m_pipeThread);
    m_registrationPipe.DeleteEndedWatchdogs();
    const bool command = m_commandPipe.Serve(m_pipeThread);
    return order || command;
}

} // namespace Monitor
