// The entry of tovuserver: one instance only, the application's start, the server, and the application's stop.
#include "App/QVMyApp.h"
#include "Configuration/QVDialConfiguration.h"
#include "MainWindow/QVMainDialog.h"
#include "MainWindow/QVMyAboutDialog.h"
#include "Network/QVMachineNetwork.h"
#include "System/App/QVDico.h"
#include "System/NativeText.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/QVDialog.h"
#include "Toolkit/Translation.h"
#include "Video/Graphics/GraphicsRuntime.h"
#include "Wizard/QVDialWizard.h"
#include "platform/Heap.h"
#include "platform/Signals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>

namespace
{

constexpr std::string_view kInstanceSuffix = "D5BD8171-0C7F-41d8-AF94-8B030A23B3EA";

// The errors of the server's start come before these.
constexpr int kExitStartFailed = 8;
constexpr int kExitNothingToDo = 9;

// Starts at 1 to leave out the program's own name.
std::vector<std::string> ReadArguments(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int index = 1; index < argc; ++index)
        arguments.push_back(FromNative(platform::NativeString(argv[index])));
    return arguments;
}

void PrintError(const std::string& text)
{
    std::fprintf(stderr, "%s\n", ToNative(text).CStr());
}

// Until it is told to exit, or until SIGTERM or SIGINT, which also end any dialog that is open.
void RunEventLoop()
{
    // Turns the stop request into an event of the Qt loop, so that exit() is called from the loop.
    // Being local, the notifier lasts just as long as exec().
    QSocketNotifier stopRequest(platform::GetStopDescriptor(), QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, [] { QApplication::exit(); });
    QApplication::exec();
}

// The load result is read after DoModal has returned; it takes the place of the answer that
// app.Start gives main directly when there are no windows.
bool StartBehindSplash(CQVMyApp& app, const std::vector<std::string>& arguments)
{
    CQVMyAboutDialog splash(app);
    splash.Setup(true, arguments);
    splash.DoModal();
    return splash.GetLoadResult();
}

int RunMainWindow(CQVMyApp& app)
{
    const CQVQtTranslations qtTexts;
    // Declared before the window, hence destroyed after it: the wizard opener holds a reference to
    // it.
    CQVMachineNetwork systemNetwork;
    CQVMainDialog window(app);
    window.SetConfigurationOpener([&app](QWidget* parent) { CQVDialConfiguration(app, parent).DoModal(); });
    window.SetWizardOpener([&](QWidget* parent) { CQVDialWizard(app, systemNetwork, parent).DoModal(); });
    // Needed because main stops Qt from quitting when the last window closes.
    QObject::connect(&window, &QDialog::finished, [] { QApplication::exit(); });
    window.Open();
    RunEventLoop();
    // Reached both when the window is finished and when a signal ends the loop.
    window.Shutdown();
    return EXIT_SUCCESS;
}

// Serves until SIGTERM or SIGINT.
int RunWithoutDisplay(CQVMyApp& app)
{
    // With no window to start the server from, a start mode of None would leave the process idle,
    // so it ends with its own exit code.
    if (app.GetAutoStartMode() == StartMode::None)
    {
        PrintError(Translate("Aucun écran n'est disponible. Lancez le serveur avec l'option start."));
        return kExitNothingToDo;
    }
    if (const TServerStart start = app.StartServer(); !start.Succeeded())
    {
        PrintError(start.GetMessage());
        // The start error itself becomes the exit code.
        return static_cast<int>(start.error);
    }
    RunEventLoop();
    app.StopServer();
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    platform::BoundHeap();
    const std::vector<std::string> arguments = ReadArguments(argc, argv);
    const TCommandLine options = TCommandLine::Parse(arguments);
    // Answered before QApplication exists, so the usage text needs no display.
    if (options.help)
    {
        std::fputs(TCommandLine::GetUsage(), stdout);
        return EXIT_SUCCESS;
    }

    // Must come before QApplication, which loads its platform plugin as it is constructed.
    // Maintenance commands run without windows even where a display exists.
    const bool showsWindows = ChooseQtPlatform() && !options.IsMaintenance();
    QApplication qt(argc, argv);
    // Otherwise closing the splash or a dialog while no other window is open could end the
    // application.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallWindowGuards();
    // After QApplication, whose constructor on Unix adopts the user's locale, where the decimal
    // separator may be a comma.
    ResetNumericLocale();

    CQVMyApp app;
    CQVMyApp::InstallCrashHooks();
    // Comes before the start, so a second launch activates the running instance and leaves with
    // success.
    if (app.IsAlreadyRunning(kInstanceSuffix))
    {
        app.ActivateOtherInstance();
        return EXIT_SUCCESS;
    }

    int exitCode = EXIT_SUCCESS;
    // Once started, the application runs with or without windows, and that run gives the exit
    // code. If a maintenance command's start answers false, the code stays at success and no
    // message appears.
    if (showsWindows ? StartBehindSplash(app, arguments) : app.Start(arguments))
        exitCode = showsWindows ? RunMainWindow(app) : RunWithoutDisplay(app);
    else if (!options.IsMaintenance())
    {
        const std::string message = Translate("Impossible de lancer l'application !");
        if (showsWindows)
            ShowMessage(nullptr, message, MessageKind::Error);
        else
            PrintError(message);
        exitCode = kExitStartFailed;
    }
    // Also runs after a failed start; an uninstall is the one case that skips it.
    if (!options.uninstall)
        app.Stop();
    return exitCode;
}
