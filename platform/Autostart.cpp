#include "platform/Autostart.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <filesystem>
#include <sstream>

namespace platform
{
namespace
{

constexpr std::string_view kCommandKey = "Exec=";

// In a value, each of the first is written as a backslash and the matching one of the second.
constexpr std::string_view kSpecialBytes = "\\\n\r\t";
constexpr std::string_view kEscapeLetters = "\\nrt";

// Empty, which no file operation accepts, for a name that would leave the directory.
NativeString EntryPath(const NativeString& name)
{
    if (name.IsEmpty() || name.Bytes().find('/') != std::string::npos)
        return {};
    return GetUserConfigDirectory() / "autostart" / NativeString(name.Bytes() + ".desktop");
}

std::string EscapeValue(std::string_view value)
{
    std::string escaped;
    for (const char byte : value)
    {
        if (const size_t special = kSpecialBytes.find(byte); special != std::string_view::npos)
            escaped += {'\\', kEscapeLetters[special]};
        else
            escaped += byte;
    }
    return escaped;
}

std::string UnescapeValue(std::string_view escaped)
{
    std::string value;
    for (size_t i = 0; i < escaped.size(); ++i)
    {
        const bool isEscape = escaped[i] == '\\' && i + 1 < escaped.size() && kEscapeLetters.find(escaped[i + 1]) != escaped.npos;
        value += isEscape ? kSpecialBytes[kEscapeLetters.find(escaped[++i])] : escaped[i];
    }
    return value;
}

} // namespace

NativeString QuoteAutostartArgument(const NativeString& argument)
{
    std::string quoted = "\"";
    for (const char byte : argument.Bytes())
    {
        if (byte == '"' || byte == '`' || byte == '$' || byte == '\\')
            quoted += '\\';
        else if (byte == '%')
            quoted += '%';
        quoted += byte;
    }
    return NativeString(quoted + '"');
}

bool WriteAutostartEntry(const NativeString& name, const NativeString& commandLine)
{
    const std::string program = std::filesystem::path(GetProgramPath().Bytes()).filename();
    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(program) + '\n' +
                              std::string(kCommandKey) + EscapeValue(commandLine.Bytes()) + "\nTerminal=false\n";
    const NativeString path = EntryPath(name);
    return MakeDirectories(ParentDirectory(path), Privacy::OwnerOnly) && WriteFileAtomically(path, entry);
}

std::optional<NativeString> ReadAutostartEntry(const NativeString& name)
{
    std::istringstream lines(ReadWholeFile(EntryPath(name)).value_or(""));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.starts_with(kCommandKey))
            return NativeString(UnescapeValue(line.substr(kCommandKey.size())));
    }
    return std::nullopt;
}

bool RemoveAutostartEntry(const NativeString& name)
{
    return RemoveFile(EntryPath(name));
}

} // namespace platform
