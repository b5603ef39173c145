// The one way between the server's Windows-1252 strings and Qt's. Any thread. Callers link Qt themselves.
// A character that Windows-1252 does not have travels as the escapes of System/NativeText.h, so a path in any script is shown
// rightly and survives an edit field or a file dialog.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

// A name such as "H.265" or "G.711" is one word to a reader, but the line-breaking rules allow a break after its dot. A word
// joiner put there keeps it on one line. For text that is painted or shown wrapped only: the joiner has no Windows-1252 form.
QString KeepDottedNamesWhole(QString text);
