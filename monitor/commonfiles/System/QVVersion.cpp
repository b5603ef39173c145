#include "monitor/commonfiles/System/QVVersion.h"

#include "monitor/commonfiles/Text/QVText.h"

#include <cstdio>

namespace Monitor
{

CQVVersion CQVVersion::FromString(std::string_view text)
{
    uint8_t a = 0, b = 0, c = 0, d = 0;
    std::sscanf(std::string(text).c_str(), "%hhu.%hhu.%hhu.%hhu", &a, &b, &c, &d);
    return Make(a, b, c, d);
}

std::string CQVVersion::ToString() const
{
    return ByteToString(value >> 24) + '.' + ByteToString(value >> 16) + '.' + ByteToString(value) + '.' +
           ByteToString(value >> 8);
}

} // namespace Monitor
