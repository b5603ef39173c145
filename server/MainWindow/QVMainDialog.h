// The server's one main window: its state, its clients and its streams, and the commands that start, stop and configure it. It
// cannot be closed while the server runs. main() owns it. Everything runs on the GUI thread, the server's start and stop
// included, and reads the server through getters that copy under their own locks.
#pragma once

#include "App/QVAppStatus.h"
#include "App/ServerStart.h"
#include "MainWindow/RunState.h"
#include "Toolkit/Form.h"
#include "Toolkit/QVDialog.h"

class CQVClientList;
class CQVDialDebug;
class CQVMyApp;
class CQVStreamList;

class CQVMainDialog : public CQVDialog
{
public:
    // Runs a dialog modally over the main window.
    using TOpener = std::function<void(QWidget* parent)>;

    explicit CQVMainDialog(CQVMyApp& app);

    // Each button is offered once it has something to open. The window asks for the password, and saves and refreshes afterwards.
    void SetConfigurationOpener(TOpener opener);
    void SetWizardOpener(TOpener opener);

    // Shows the window, and then does what the start calls for: the server or the first wizard, and the update check.
    void Open();

    void StartServer();
    void StopServer();
    void Shutdown(); // stops the server and ends the window

    void reject() override {} // Escape

protected:
    void closeEvent(QCloseEvent* event) override;
    void OnRetranslate() override { Refresh(); }

private:
    void BuildCommands(Form row);
    void BuildInformation(Form group);
    void BuildStatus(Form group);

    bool AskRootPassword();
    void OnStartStop();
    void OnConfiguration();
    void OnWizard();
    void RunWizard();
    void OnAbout();
    void OnDebug();
    void CheckForUpdate();

    TServerProgress BeginTransition();
    void EndTransition();

    void Refresh();
    void RefreshTitle();
    void RefreshStatus();
    void RefreshRunState();
    void RefreshGauges();
    void RefreshLamp();
    void RefreshClients();
    void RefreshDevices();

    CQVMyApp& m_app;
    TOpener m_openConfiguration;
    TOpener m_openWizard;
    TRunState m_runState;
    CQVAppStatus::TDiskFaults m_diskFaults;
    bool m_inTransition = false; // the timers leave a server alone that is starting or stopping

    CQVButtonIcon* m_startStop;
    CQVProgressCtrl* m_progress;
    CQVButtonIcon* m_configuration;
    CQVButtonIcon* m_wizard;
    QLabel* m_storage;
    QLabel* m_startup;
    QLabel* m_monitor;
    QLabel* m_realTimePort;
    QLabel* m_mobilePort;
    QLabel* m_httpPort;
    QLabel* m_rtspPort;
    CQVProgressCtrl* m_cpu;
    CQVProgressCtrl* m_memory;
    QLabel* m_rateIn;
    QLabel* m_rateOut;
    QLabel* m_rateWrite;
    QLabel* m_rateRead;
    CQVIconState* m_diskLamp;
    CQVClientList* m_clients;
    CQVStreamList* m_streams;
    QLabel* m_statusLine;
    CQVDialDebug* m_debug = nullptr; // made at its first use
};
