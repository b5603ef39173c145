#include "MainWindow/QVMyAboutDialog.h"

#include "System/App/Directories.h"
#include "System/App/ShownText.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "platform/FileSystem.h"

// A program is built when its file is written, so its date needs nothing that would make every build differ.
std::string CQVMyAboutDialog::DescribeBuild() const
{
    std::string text = m_app.GetName() + " " + m_app.GetVersion().ToString();
    if (const auto program = platform::GetFileInfo(ToNative(GetModuleFileName())))
        text += " - " + FormatShownDay(UnixMsToFileTime(program->modifiedMs));
    return text;
}
