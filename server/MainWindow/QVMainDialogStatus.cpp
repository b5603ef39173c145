// What the main window shows of the server.
#include "App/QVMyApp.h"
#include "MainWindow/QVMainDialog.h"
#include "MainWindow/StatusLists.h"
#include "Network/Protocols/RTP/Server/QVRTSPServer.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/RealTime/QVRealTimeServer.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/App/ShownText.h"
#include "System/Text/Format.h"
#include "Web/QVMyHTTPServer.h"

namespace
{

// The values are positions in the icon list that BuildStatus gives to m_diskLamp, so both must
// keep the same order.
enum DiskLamp
{
    kGrey,
    kYellow,
    kRed
};

void ShowPort(QLabel* label, const TListenerSettings& listener)
{
    SetPlainText(label, listener.active ? FormatUInt16(listener.port) : Translate("Désactivé"));
}

void ShowRate(QLabel* label, uint64_t bitsPerSecond)
{
    SetPlainText(label, FormatShownBitRate(static_cast<double>(bitsPerSecond), 1));
}

void ShowCount(const QWidget* list, const std::string& title, size_t count)
{
    // The count goes into the title of the widget that holds the list, for example "Clients
    // connectés (3)".
    SetPlainText(list->parentWidget(), title + " (" + std::to_string(count) + ")");
}

} // namespace

// Runs every second, after the commands that change something and from OnRetranslate. The lamp is
// not part of it and has only the 200 ms timer.
void CQVMainDialog::Refresh()
{
    if (m_inTransition)
        return;
    RefreshGauges();
    RefreshStatus();
    RefreshClients();
    RefreshDevices();
}

void CQVMainDialog::RefreshTitle()
{
    const std::string& title = m_app.GetSettings().title;
    SetPlainText(this, (title.empty() ? m_app.GetName() : title) + " - V " + m_app.GetVersion().ToString() + " - x64");
}

void CQVMainDialog::RefreshStatus()
{
    RefreshTitle();
    RefreshRunState();

    const TServerSettings& settings = m_app.GetSettings();
    SetPlainText(m_storage, Translate("Dossier d'archivage : ") +
                                (settings.storagePath.empty() ? Translate("non défini") : settings.storagePath));
    SetPlainText(m_startup, Translate("Démarrage avec la session : ") + Translate(settings.startWithSession ? "OUI" : "NON"));
    SetPlainText(m_monitor, Translate("Moniteur d'application : ") + Translate(settings.useMonitor ? "ACTIF" : "INACTIF"));
    ShowPort(m_realTimePort, settings.realTime);
    ShowPort(m_mobilePort, settings.mobile);
    ShowPort(m_httpPort, settings.http);
    ShowPort(m_rtspPort, settings.rtsp);
}

void CQVMainDialog::RefreshRunState()
{
    // Tested again because the 200 ms timer calls this directly, without passing through Refresh.
    if (m_inTransition)
        return;
    const bool running = m_app.IsRunning();
    const CQVBubbleStoreManager& stores = m_app.GetStoreManager();
    m_runState.Advance(running, stores.GetBuildProgress(), stores.IsRescueInUse(), stores.IsWriteFailing());
    SetPlainText(m_statusLine, m_runState.GetText());

    // The shown text is compared with the translated command, so the button is touched only when
    // the command or its translation changes, not five times a second.
    if (const std::string_view command = running ? "Arrêter" : "Démarrer"; m_startStop->text() != TranslateToQt(command))
    {
        m_startStop->SetText(command);
        m_startStop->SetIcon(running ? "stop" : "start");
    }
}

void CQVMainDialog::RefreshGauges()
{
    const bool running = m_app.IsRunning();
    const CQVAppStatus& status = m_app.GetAppStatus();
    // With the server stopped, the loads are set to 0 and the memory and rates below come from
    // empty structures, so no gauge keeps its last measured value.
    m_cpu->SetPos(running ? status.GetProcessCpuLoad() : 0);
    m_cpu->SetSecondPos(running ? status.GetMachineCpuLoad() : 0);

    const auto memory = running ? status.GetMemory() : CQVAppStatus::TMemory{};
    // Both shares are taken of the physical total, so the two marks can be compared: with 16 GB
    // installed, 4 GB of virtual and 8 GB of physical memory in use give 25 and 50.
    m_memory->SetPos(GetPercentage(memory.virtualUsed, memory.physicalTotal));
    m_memory->SetSecondPos(GetPercentage(memory.physicalUsed, memory.physicalTotal));

    const auto rates = running ? status.GetRates() : CQVAppStatus::TRates{};
    // Devices and clients are added up for each direction: 30 Mbit/s from devices and 2 Mbit/s
    // from clients show as 32.
    ShowRate(m_rateIn, rates.devicesIn + rates.clientsIn);
    ShowRate(m_rateOut, rates.devicesOut + rates.clientsOut);
    ShowRate(m_rateWrite, rates.diskWrite);
    ShowRate(m_rateRead, rates.diskRead);
}

void CQVMainDialog::RefreshLamp()
{
    const bool broken = m_diskFaults.writeError || m_app.GetStoreManager().IsRescueInUse();
    // Red wins over yellow when data was lost and a write failed as well. The rescue state is
    // asked for at each tick, while m_diskFaults may be up to five seconds old.
    m_diskLamp->SetState(broken ? kRed : m_diskFaults.dataLost ? kYellow : kGrey);
}

void CQVMainDialog::RefreshClients()
{
    const TServerSettings& settings = m_app.GetSettings();
    CQVClientList::TClients clients;
    // The peers of five servers are gathered in one list, each group with the port set for its
    // server. The list is shown once, when complete, so the count in the title is that of the
    // entries passed to it.
    CQVClientList::AddPeers(clients, m_app.GetRealTimeServer().GetClientInfos(), settings.realTime.port);
    CQVClientList::AddPeers(clients, m_app.GetMobileServer().GetClientInfos(), settings.mobile.port);
    CQVClientList::AddPeers(clients, m_app.GetVisionServer().GetClientInfos(), settings.visionV3.port);
    CQVClientList::AddPeers(clients, m_app.GetHTTPServer().GetClientInfos(), settings.http.port);
    CQVClientList::AddPeers(clients, m_app.GetRTSPServer().GetClientInfos(), settings.rtsp.port);
    m_clients->Show(clients);
    ShowCount(m_clients, Translate("Clients connectés"), clients.size());
}

void CQVMainDialog::RefreshDevices()
{
    m_streams->Show(m_app.GetAppStatus().GetStreamStates());
    // The count is the number of devices, not of the stream states shown above, so the title and
    // the rows need not agree.
    ShowCount(m_streams, Translate("Périphériques"), m_app.GetDeviceCount());
}
