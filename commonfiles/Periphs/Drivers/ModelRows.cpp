/*
 * Reports a key that a model table lacks and ends the process.
 */
#include "Periphs/Drivers/ModelRows.h"

#include "System/Log.h"
#include "System/QVExceptionHandler.h"
#include "System/Text/Format.h"

void FailModelTable(std::string_view what)
{
    // Written first, because the raise below does not return.
    logging::WriteFatal("a model table names " + std::string(what) + " that it does not hold");
    CQVExceptionHandler::Raise(CrashCode::Exception);
}

std::string RowsByType::Describe(PeriphType type)
{
    return "the type code 0x" + FormatHex(type);
}
