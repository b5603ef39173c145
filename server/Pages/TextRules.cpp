/*
 * Tests whether texts fit in Windows-1252 and converts them between the form in which they are
 * stored and the form in which widgets show them. The tests on widgets and names all come down to
 * one check of each UTF-16 unit. Line ends and unset addresses each have a function for showing
 * and one for storing, which have to stay inverse to each other.
 */
#include "Pages/TextRules.h"

#include "Video/Graphics/QtText.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

namespace
{

// The letters of Windows-1252 from 0x80 to 0x9F; the five holes of that range are not letters.
constexpr char16_t kHighLetters[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                     0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};

bool IsWindows1252(QChar character)
{
    const char16_t code = character.unicode();
    // Codes 0x80 to 0x9F are refused themselves; the euro sign passes because its Unicode value,
    // 0x20AC, is in the table.
    return code < 0x80 || (code >= 0xA0 && code <= 0xFF) || std::ranges::count(kHighLetters, code) != 0;
}

QString TextOf(const QWidget* edit)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(edit))
        return line->text();
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(edit))
        return lines->toPlainText();
    return {};
}

} // namespace

bool IsWindows1252(const QString& text)
{
    return std::ranges::all_of(text, [](QChar character) { return IsWindows1252(character); });
}

std::string ReadMultiLine(const QString& text)
{
    QString crlf = text;
    // CRLF becomes LF first, or a text that already has CRLF would get a doubled CR: "a\r\nb\nc"
    // gives "a\r\nb\r\nc".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    return FromQString(crlf);
}

QString ShowMultiLine(std::string_view text)
{
    return ToQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

bool AreWindows1252(std::initializer_list<const QWidget*> edits)
{
    return std::ranges::all_of(edits, [](const QWidget* edit) { return IsWindows1252(TextOf(edit)); });
}

std::string_view FindNameRefusal(const QString& name)
{
    if (name.isEmpty())
        return "Le nom ne doit pas être vide.";
    return IsWindows1252(name) ? std::string_view() : kUnsupportedText;
}

bool IsUnsetAddress(std::string_view address)
{
    return address.find_first_not_of("0.") == std::string_view::npos;
}

std::string ShowAddress(std::string_view stored)
{
    return IsUnsetAddress(stored) ? std::string() : std::string(stored);
}

std::string StoreAddress(std::string_view typed, std::string_view stored)
{
    return typed.empty() && IsUnsetAddress(stored) ? std::string(stored) : std::string(typed);
}
