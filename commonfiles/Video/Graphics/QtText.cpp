/*
 * Converts strings to and from Qt's by way of the native encoding, and keeps dotted names together
 * in wrapped text.
 */
#include "Video/Graphics/QtText.h"

#include "System/NativeText.h"

QString ToQString(std::string_view text)
{
    return QString::fromStdString(ToNative(text).Bytes());
}

std::string FromQString(const QString& text)
{
    return FromNative(platform::NativeString(text.toStdString()));
}

QString KeepDottedNamesWhole(QString text)
{
    constexpr QChar kWordJoiner(0x2060);
    // Runs backwards so that an insertion does not move the dots still to be tested. Texts under
    // three characters skip the loop, as the size is signed.
    for (qsizetype at = text.size() - 2; at >= 1; --at)
    {
        if (text[at] == u'.' && text[at - 1].isLetter() && text[at + 1].isDigit())
            text.insert(at + 1, kWordJoiner);
    }
    return text;
}
