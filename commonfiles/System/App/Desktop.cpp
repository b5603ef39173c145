/*
 * Asks the desktop's xdg tools, run as separate processes, to open a target or to name the program
 * for folders.
 */
#include "System/App/Desktop.h"

#include "System/NativeText.h"
#include "platform/Process.h"

bool ShellOpen(std::string_view target)
{
    if (target.empty())
        return false;
    // The opener knows no "--", and would take such a name for an option.
    const std::string argument = target.starts_with('-') ? JoinPath(".", target) : std::string(target);
    return platform::StartDetached({.arguments = {ToNative("xdg-open"), ToNative(argument)}}).has_value();
}

bool CanOpenFolders()
{
    constexpr int kQueryTimeoutMs = 2000;
    const auto query =
        platform::Run({.arguments = {ToNative("xdg-mime"), ToNative("query"), ToNative("default"), ToNative("inode/directory")}},
                      kQueryTimeoutMs);
    // The tool can succeed and still print nothing but blanks when no program is set, so the exit
    // code alone does not answer.
    return query && !query->cutShort && query->status.code == 0 &&
           query->output.find_first_not_of(" \t\r\n") != std::string::npos;
}
