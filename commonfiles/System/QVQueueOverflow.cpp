#include "System/QVQueueOverflow.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"

#include <algorithm>
#include <utility>

void CQVQueueOverflow::Note(std::string_view alert)
{
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        first = m_count++ == 0;
        const auto known = std::ranges::find(m_dropped, alert, &TDropped::alert);
        if (known != m_dropped.end())
            ++known->count;
        else if (m_dropped.size() < kMaxNamed)
            m_dropped.push_back({std::string(alert), 1});
    }
    if (first)
        QV_INFO(m_logCategory, "queue full, its oldest alerts are dropped until it has room");
}

void CQVQueueOverflow::Report()
{
    size_t count = 0;
    std::vector<TDropped> dropped;
    {
        const std::lock_guard lock(m_mutex);
        count = std::exchange(m_count, 0);
        dropped = std::exchange(m_dropped, {});
    }
    if (count == 0)
        return;
    // The journal first: whoever reads the warning finds the record already written.
    JournalEvent("ALERT", m_channel, "LOST",
                 Translate("Alertes non transmises, file pleine") + " (" + std::string(m_channel) +
                     ") : " + std::to_string(count) + " : " + List(dropped, count, ""));
    QV_WARNING(m_logCategory, "queue full, %zu alert(s) dropped : %s", count, List(dropped, count, "'").c_str());
}

std::string CQVQueueOverflow::List(const std::vector<TDropped>& dropped, size_t count, std::string_view quote)
{
    std::string list;
    size_t named = 0;
    for (const auto& [alert, times] : dropped)
    {
        if (!list.empty())
            list += ", ";
        list.append(quote).append(alert).append(quote).append(" (").append(std::to_string(times)).append(")");
        named += times;
    }
    return named < count ? list + ", ..." : list;
}
