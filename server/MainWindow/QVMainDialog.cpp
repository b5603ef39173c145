// The main window's form and commands. What it shows is in QVMainDialogStatus.cpp.
#include "MainWindow/QVMainDialog.h"

#include "App/QVMyApp.h"
#include "Dialogs/QVDialDebug.h"
#include "Dialogs/QVDialPassword.h"
#include "Dialogs/QVDialUpdate.h"
#include "MainWindow/QVMyAboutDialog.h"
#include "MainWindow/StatusLists.h"
#include "Site/QVUserRights.h"
#include "Toolkit/Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>

using namespace std::chrono_literals;

namespace
{

constexpr auto kFirstDialogDelay = 500ms;

CQVProgressCtrl* AddGauge(Form& form, std::string_view name, std::string_view label)
{
    auto* gauge = form.Add<CQVProgressCtrl>(name, label);
    gauge->SetShowSecond(true);
    return gauge;
}

// The figure has a fixed room, so that the line stays still while it changes.
QLabel* AddRate(Form& row, std::string_view name, std::string_view label)
{
    QLabel* rate = row.AddValue(name, label);
    // All widths are counted in the digit 0 of the label's font, 13 for the figure and 17 for its
    // name, so they follow the font and are the same for each rate.
    const int digit = rate->fontMetrics().horizontalAdvance(u'0');
    rate->setMinimumWidth(13 * digit);
    GetFieldLabel(rate)->setMinimumWidth(17 * digit);
    return rate;
}

} // namespace

CQVMainDialog::CQVMainDialog(CQVMyApp& app) : CQVDialog({}), m_app(app)
{
    setWindowFlags(Qt::Window);
    Form form(this);
    BuildCommands(form.AddRow());
    BuildInformation(form.AddGroup("Informations"));
    BuildStatus(form.AddGroup("Statut"));
    m_clients = form.AddGroup({}, "clientsGroup").Add<CQVClientList>("clients", {});
    m_clients->setMaximumHeight(7 * fontMetrics().height());
    m_clients->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_streams = form.AddGroup({}, "devicesGroup").Add<CQVStreamList>("devices", {});
    m_statusLine = form.AddValue("statusLine");
    // At least 106 digits wide; the height of 0 leaves that side to the size hint.
    resize(sizeHint().expandedTo({106 * fontMetrics().horizontalAdvance(u'0'), 0}));

    auto* debugKey = MakeChild<QShortcut>(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D), this);
    // The key also works while another window of the application, such as the log itself, has the
    // focus.
    debugKey->setContext(Qt::ApplicationShortcut);
    connect(debugKey, &QShortcut::activated, this, &CQVMainDialog::OnDebug);

    // The timers run at three rhythms: 200 ms for the lamp, the run state and a request to come to
    // the front, one second for figures and lists, and five seconds for the disk check, whose
    // result stays in m_diskFaults for RefreshLamp to read.
    StartTimer(this, 200ms, [this] {
        RefreshLamp();
        RefreshRunState();
        if (m_app.TakeActivateRequest())
            ActivateInstanceWindow(*this);
    });
    StartTimer(this, 1000ms, [this] { Refresh(); });
    StartTimer(this, 5000ms, [this] {
        if (m_app.IsRunning())
            m_diskFaults = m_app.GetAppStatus().CheckDisk();
    });
    Refresh();
}

void CQVMainDialog::BuildCommands(Form row)
{
    m_startStop = row.AddButton(
        "startStop", "Démarrer", [this] { OnStartStop(); }, "start");
    m_startStop->setMinimumWidth(14 * fontMetrics().horizontalAdvance(u'0'));
    m_configuration = row.AddButton(
        "configuration", "Configuration", [this] { OnConfiguration(); }, "settings");
    m_configuration->Enable(false);
    m_progress = row.Add<CQVProgressCtrl>("progress", {});
    m_progress->setRange(0, TServerProgress::kStageCount);
    m_progress->SetShowText(false);
    m_progress->hide();
    row.AddStretch();
    m_wizard = row.AddIconButton("wizard", "wizard", "Assistant d'installation", [this] { OnWizard(); });
    m_wizard->hide();
    row.AddIconButton("about", "information", "À propos", [this] { OnAbout(); });
}

void CQVMainDialog::BuildInformation(Form group)
{
    Form sides = group.AddRow();
    Form settings = sides.AddColumn();
    // A long folder name is cut rather than allowed to widen the window.
    settings.GetWidget()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_storage = settings.AddValue("storage");
    m_startup = settings.AddValue("startup");
    m_monitor = settings.AddValue("monitor");

    Form servers = sides.AddColumn();
    servers.GetWidget()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_realTimePort = servers.AddValue("realTimePort", "Serveur vision :");
    m_mobilePort = servers.AddValue("mobilePort", "Serveur mobile :");
    m_httpPort = servers.AddValue("httpPort", "Serveur HTTP :");
    m_rtspPort = servers.AddValue("rtspPort", "Serveur RTSP :");
}

void CQVMainDialog::BuildStatus(Form group)
{
    m_cpu = AddGauge(group, "cpu", "CPU :");
    m_memory = AddGauge(group, "memory", "Mémoire :");

    Form network = group.AddRow("Réseau :");
    m_rateIn = AddRate(network, "rateIn", "Flux entrant :");
    m_rateOut = AddRate(network, "rateOut", "Flux sortant :");

    Form disk = group.AddRow("Disque :");
    m_rateWrite = AddRate(disk, "rateWrite", "Débit d'écriture :");
    m_rateRead = AddRate(disk, "rateRead", "Débit de lecture :");
    disk.AddStretch();
    m_diskLamp = disk.Add<CQVIconState>("diskLamp", "Défaut disque :");
    m_diskLamp->SetIcons({"lampGrey", "lampYellow", "lampRed"});
}

void CQVMainDialog::SetConfigurationOpener(TOpener opener)
{
    m_openConfiguration = std::move(opener);
    m_configuration->Enable(m_openConfiguration != nullptr);
}

void CQVMainDialog::SetWizardOpener(TOpener opener)
{
    m_openWizard = std::move(opener);
    m_wizard->setVisible(m_openWizard != nullptr);
}

void CQVMainDialog::Open()
{
    if (m_app.GetAutoStartMode() != StartMode::None)
    {
        showMinimized();
        // Queued rather than called, so the start runs from the event loop after Open has
        // returned.
        QTimer::singleShot(0, this, &CQVMainDialog::StartServer);
    }
    else
    {
        ActivateInstanceWindow(*this);
        // The wizard opens by itself only while the root password is empty, so going straight to
        // RunWizard skips no prompt. Otherwise the operator reaches it through OnWizard, which
        // asks.
        if (m_app.GetSettings().displayWizard && m_app.GetRootUser().GetPassword().empty())
            QTimer::singleShot(kFirstDialogDelay, this, &CQVMainDialog::RunWizard);
    }
    if (m_app.GetSettings().checkUpdates)
        QTimer::singleShot(kFirstDialogDelay, this, &CQVMainDialog::CheckForUpdate);
}

bool CQVMainDialog::AskRootPassword()
{
    return CQVDialPassword::Ask(this, m_app.GetRootUser().GetPassword());
}

void CQVMainDialog::OnStartStop()
{
    if (!AskRootPassword())
        return;
    // Decided after the prompt, by the server's state at that moment and not by what the button
    // said when it was pressed.
    if (m_app.IsRunning())
        StopServer();
    else
        StartServer();
}

void CQVMainDialog::StartServer()
{
    // BeginTransition runs as the argument, so the window is locked before the server starts.
    // EndTransition follows a failed start too, and the error is then shown over a window that is
    // usable again.
    const TServerStart start = m_app.StartServer(BeginTransition());
    EndTransition();
    if (!start.Succeeded())
        ShowMessage(this, start.GetMessage(), MessageKind::Error);
}

void CQVMainDialog::StopServer()
{
    m_app.StopServer(BeginTransition());
    EndTransition();
}

// Locks the window for a start or a stop and returns the callbacks that show its progress. Each
// call needs its EndTransition: until then Refresh and RefreshRunState return at once, closeEvent
// refuses to close and RunWizard does not open. The callbacks hold this window's pointer, so they
// must not be called after it is gone.
TServerProgress CQVMainDialog::BeginTransition()
{
    m_inTransition = true;
    m_startStop->Enable(false);
    m_wizard->Enable(false);
    m_progress->show();

    // The event loop is not running meanwhile, and must not take commands.
    const auto repaint = [] {
        // Painting and timers still get through. The 200 ms timer can therefore fire in here, and
        // m_inTransition is what keeps RefreshRunState from writing over the text that onStatus
        // has just shown.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    };
    return {.onPosition =
                [this, repaint](int stagesDone) {
                    m_progress->SetPos(stagesDone);
                    repaint();
                },
            .onStatus =
                [this, repaint](const std::string& text) {
                    SetPlainText(m_statusLine, text);
                    repaint();
                }};
}

void CQVMainDialog::EndTransition()
{
    // Cleared first, or the Refresh at the end would return without doing anything.
    m_inTransition = false;
    m_progress->hide();
    m_progress->SetPos(0);
    m_startStop->Enable(true);
    m_wizard->Enable(!m_app.IsRunning());
    // The result is dropped and m_diskFaults emptied, so that faults noted before the transition
    // do not keep the lamp lit. The next result comes from the five-second timer, and only while
    // the server runs.
    m_app.GetAppStatus().CheckDisk();
    m_diskFaults = {};
    Refresh();
}

void CQVMainDialog::OnConfiguration()
{
    if (!AskRootPassword())
        return;
    m_openConfiguration(this);
    // How the dialog was closed is not asked: pages left before an Escape have already written
    // into the live model, so a stopped server's configuration is always refreshed, accepted and
    // saved.
    if (m_app.IsRunning())
        return;
    m_app.RefreshAll();
    m_app.AcceptConfig();
    m_app.SaveConfig();
    Refresh();
}

void CQVMainDialog::OnWizard()
{
    // The state is tested first, so that no password is asked for a command that RunWizard would
    // then refuse.
    if (!m_app.IsRunning() && AskRootPassword())
        RunWizard();
}

void CQVMainDialog::RunWizard()
{
    // Tested here as well because Open calls this after a delay of half a second, in which the
    // operator may have started the server.
    if (!m_openWizard || m_app.IsRunning() || m_inTransition)
        return;
    // The wizard's end changes the lists on a thread of its own, so the status lists keep still until it has closed.
    m_inTransition = true;
    m_openWizard(this);
    m_inTransition = false;
    Refresh();
}

void CQVMainDialog::OnAbout()
{
    CQVMyAboutDialog about(m_app, this);
    about.Setup(false);
    about.DoModal();
}

void CQVMainDialog::OnDebug()
{
    // Made once and then kept, so its filter fields hold their values between openings. Showing it
    // again after it was hidden starts an empty view.
    if (!m_debug)
        m_debug = MakeChild<CQVDialDebug>(this);
    m_debug->show();
}

void CQVMainDialog::CheckForUpdate()
{
    // Each try during a transition queues another half a second later, until the window is free.
    if (m_inTransition) // a question must not hold up the start
        return QTimer::singleShot(kFirstDialogDelay, this, &CQVMainDialog::CheckForUpdate);
    CQVDialUpdate update(m_app.GetAppUpdater(), this);
    update.SetSilent(true);
    update.Run();
}

void CQVMainDialog::closeEvent(QCloseEvent* event)
{
    // A refused close is not remembered: the operator has to stop the server and close again.
    event->setAccepted(!m_app.IsRunning() && !m_inTransition);
    if (event->isAccepted())
        Shutdown();
}

void CQVMainDialog::Shutdown()
{
    if (m_app.IsRunning())
        StopServer();
    hide();
    // Emitted by hand, since the window is only hidden here and neither accept() nor done() is
    // called; reject() does nothing in this class.
    Q_EMIT finished(Rejected);
}
