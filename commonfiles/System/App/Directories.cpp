/*
 * Turns the platform's native paths into the program's own text form, with joining to an empty
 * name supplying the closing separator.
 */
#include "System/App/Directories.h"

#include "System/App/QVApp.h"
#include "System/NativeText.h"
#include "platform/Environment.h"

namespace
{

std::string AsDirectory(const platform::NativeString& path)
{
    return JoinPath(FromNative(path), "");
}

} // namespace

std::string GetModuleFileName()
{
    return FromNative(platform::GetProgramPath());
}

std::string GetModuleDirectory()
{
    return AsDirectory(platform::GetProgramDirectory());
}

std::string GetUserAppDataDirectory()
{
    return AsDirectory(platform::GetUserDataDirectory());
}

std::string GetCommonAppDataDirectory()
{
    return GetUserAppDataDirectory();
}

std::string GetProgramDirectory()
{
    // The application's folder comes from the module path given to Init, which may differ from the
    // running program's.
    const CQVApp* app = GetApp();
    return app ? JoinPath(app->GetAppDirectory(), "") : GetModuleDirectory();
}
