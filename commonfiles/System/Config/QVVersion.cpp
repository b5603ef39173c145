#include "System/Config/QVVersion.h"

#include "System/Text/Format.h"

std::string CQVVersion::ToString() const
{
    return Format("%u.%u.%u.%u", m_major, m_minor, m_build, m_revision);
}

void CQVVersion::FromString(std::string_view text)
{
    const uint32_t parts = ParseDottedQuad(text);
    const auto part = [parts](int shift) { return static_cast<uint8_t>(parts >> shift); };
    Set(part(24), part(16), part(8), part(0));
}
