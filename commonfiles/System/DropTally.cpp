#include "System/DropTally.h"

#include <algorithm>

void DropTally::Note(std::string_view kind, size_t count)
{
    m_count += count;
    const auto known = std::ranges::find(m_kinds, kind, &TKind::name);
    if (known != m_kinds.end())
        known->count += count;
    else if (m_kinds.size() < kMaxNamed)
        m_kinds.push_back({std::string(kind), count});
}

std::string DropTally::List(std::string_view quote) const
{
    std::string list;
    size_t named = 0;
    for (const auto& [name, times] : m_kinds)
    {
        if (!list.empty())
            list += ", ";
        list.append(quote).append(name).append(quote).append(" (").append(std::to_string(times)).append(")");
        named += times;
    }
    return named < m_count ? list + ", ..." : list;
}
