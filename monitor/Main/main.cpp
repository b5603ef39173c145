#include "monitor/App/QVMyApp.h"
#include "monitor/commonfiles/System/QVGlobal.h"

int main(int argc, char** argv)
{
    Monitor::CQVGlobal registry;
    Monitor::CQVMyApp application(registry);
    if (const auto exitCode = application.HandleCommandLine(argc, argv))
        return *exitCode;
    return application.ServiceMain(argc, argv);
}
