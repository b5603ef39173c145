/*
 * Fills a GUID from the clock or from its decimal text; parsing cuts at the first dash, so the
 * words return in the order ToString wrote them.
 */
#include "System/QVGUID.h"

#include "System/QVTime.h"
#include "System/Text/Format.h"

void CQVGUID::SetFromTime()
{
    SetWords(GetCurrentFileTime(), 0);
}

std::string CQVGUID::ToString() const
{
    return FormatUInt64(high) + '-' + FormatUInt64(low);
}

void CQVGUID::FromString(std::string_view text)
{
    const size_t dash = text.find('-');
    if (dash != std::string_view::npos)
        SetWords(ParseUInt64(text.substr(0, dash)), ParseUInt64(text.substr(dash + 1)));
}

CQVGUID CQVGUID::Parse(std::string_view text)
{
    CQVGUID guid;
    guid.FromString(text);
    return guid;
}
