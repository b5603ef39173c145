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
