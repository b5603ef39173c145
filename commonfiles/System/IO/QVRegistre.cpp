#include "System/IO/QVRegistre.h"

#include "System/Buffer/QVBuffer.h"
#include "System/NativeText.h"
#include "System/Text/Text.h"
#include "platform/Autostart.h"

bool CQVRegistre::Open(Key key)
{
    m_key = key;
    return true;
}

bool CQVRegistre::WriteString(std::string_view name, std::string_view text, bool scrambled)
{
    return m_key && platform::WriteAutostartEntry(ToNative(name), ToNative(scrambled ? ScrambleText(text) : text));
}

bool CQVRegistre::ReadString(std::string_view name, std::string& text, bool scrambled) const
{
    const auto value = m_key ? platform::ReadAutostartEntry(ToNative(name)) : std::nullopt;
    if (!value)
        return false;
    text = scrambled ? UnscrambleText(FromNative(*value)) : FromNative(*value);
    return true;
}

bool CQVRegistre::ReadBinary(std::string_view name, CQVBuffer& bytes) const
{
    std::string text;
    const bool found = ReadString(name, text);
    bytes.SetData(AsBytes(text));
    return found;
}

bool CQVRegistre::DeleteValue(std::string_view name)
{
    return m_key && platform::RemoveAutostartEntry(ToNative(name));
}

std::string CQVRegistre::QuoteArgument(std::string_view argument)
{
    return FromNative(platform::QuoteAutostartArgument(ToNative(argument)));
}
