#include "monitor/Observer/QVAlert.h"

#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{

std::string TAlert::GetJournalText(const TApp& app) const
{
    const std::string title = " '" + app.GetTitle() + "'";
    const std::string quoted = " '" + value + "'";
    if (type == AlertType::Cyclic)
        return code == AlertCode::LifeSignal ? "application life signal" + title : "";

    switch (code)
    {
    case AlertCode::Reboot: return "system reboot application" + title;
    case AlertCode::CpuOverload: return "system cpu overload application" + title + " : " + value + '%';
    case AlertCode::MemoryOverload: return "system memory overload application" + title + " : " + value + '%';
    case AlertCode::Temperature: return "system temperature overload application" + title + " : " + value + '%';
    case AlertCode::Smart: return "system smart error application" + title + " : " + value;
    case AlertCode::Clock: return "system clock out of sync : " + value;
    case AlertCode::Start: return "application start" + title;
    case AlertCode::Stop: return "application stop" + title;
    case AlertCode::Crash: return "application crash" + title + " code " + IntToString(code_2);
    case AlertCode::DataLost: return "application data lost" + title + " stream" + quoted;
    case AlertCode::DeviceDisconnected: return "application device disconnected" + title + " device" + quoted;
    case AlertCode::StreamDisconnected: return "application stream disconnected" + title + " stream" + quoted;
    case AlertCode::WriteError: return "application write error" + title + " disk" + quoted;
    case AlertCode::StartBySystem: return "application start" + title + " by system";
    case AlertCode::StartByMonitor: return "application start" + title + " by monitor";
    case AlertCode::RetentionError: return "application data retention error" + title + " disk" + quoted;
    case AlertCode::DeviceUnreachable: return "application device unreachable" + title + " device" + quoted;
    case AlertCode::StopBySystem: return "application stop" + title + " by system";
    case AlertCode::StartByCloud: return "application start" + title + " by cloud";
    case AlertCode::StopByCloud: return "application stop" + title + " by cloud";
    case AlertCode::RegulationError: return "application data regulation error" + title + " disk" + quoted;
    case AlertCode::NotTerminated: break;
    }
    return {};
}

} // namespace Monitor
