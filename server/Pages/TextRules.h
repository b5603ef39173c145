// What the item pages ask of the texts that they store: the server keeps them in Windows-1252 and sends them as they are.
// Pure functions, for any thread; the pages call them on the GUI thread.
#pragma once

#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

class QWidget;

inline constexpr std::string_view kUnsupportedText = "Ce texte contient des caractères non pris en charge.";

bool IsWindows1252(const QString& text);

// The refusal of an item's name, or nothing.
std::string_view FindNameRefusal(const QString& name);

// The text of a line or multi-line edit, with Qt's line ends made into those of the wire and the files, and back.
std::string ReadMultiLine(const QString& text);
QString ShowMultiLine(std::string_view text);

// Whether every edit of the list, line or multi-line, holds only Windows-1252.
bool AreWindows1252(std::initializer_list<const QWidget*> edits);

// An address that was never given: empty, or only zeros and dots, as the "000.000.000.000" or "0.0.0.0" that new objects and
// stored files hold. Pages show it as an empty field; an empty field stores the object's own unset text again, so that nothing
// that reads the object or its file sees a change.
bool IsUnsetAddress(std::string_view address);
std::string ShowAddress(std::string_view stored);
std::string StoreAddress(std::string_view typed, std::string_view stored);
