// The one way between the server's Windows-1252 strings and Qt's. Any thread. Callers link Qt themselves.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString ToQString(std::string_view text);
std::string FromQString(const QString& text); // '?' for a character that Windows-1252 does not have
