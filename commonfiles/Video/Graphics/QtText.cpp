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
