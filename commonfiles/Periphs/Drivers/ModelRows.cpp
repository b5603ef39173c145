#include "Periphs/Drivers/ModelRows.h"

#include "System/Log.h"
#include "System/QVExceptionHandler.h"

void FailModelTable(std::string_view what)
{
    logging::WriteFatal("a model table names " + std::string(what) + " that it does not hold");
    CQVExceptionHandler::Raise(CrashCode::Exception);
}
