#include "MainWindow/QVMyAboutDialog.h"

#include "System/App/Directories.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "platform/FileSystem.h"

// A program is built when its file is written, so its date needs nothing that would make every build differ.
std::string CQVMyAboutDialog::DescribeBuild() const
{
    std::string text = m_app.GetName() + " " + m_app.GetVersion().ToString();
    if (const auto program = platform::GetFileInfo(ToNative(GetModuleFileName())))
        text += " - " + FormatDateTime(UnixMsToFileTime(program->modifiedMs), kDayIso, kInLocalTime);
    return text;
}
