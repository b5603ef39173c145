#include "System/QVQueueOverflow.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/JournalComment.h"
#include "System/Log.h"

#include <algorithm>
#include <utility>

void CQVQueueOverflow::SetQueueName(std::string_view name)
{
    const std::lock_guard lock(m_mutex);
    m_queueName = name;
}

void CQVQueueOverflow::Note(std::string_view alert)
{
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        first = m_count++ == 0;
        Tally(m_dropped, alert);
    }
    if (first)
        QV_INFO(m_logCategory, "queue%s full, its oldest alerts are dropped until it has room", QuotedName().c_str());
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
    Write("Alertes non transmises, file pleine", "queue" + QuotedName() + " full, " + std::to_string(count) + " alert(s) dropped",
          count, dropped);
}

void CQVQueueOverflow::ReportUnsent(std::span<const std::string> unsent, std::string_view warning) const
{
    if (unsent.empty())
        return;
    std::vector<TDropped> named;
    for (const std::string& alert : unsent)
        Tally(named, alert);
    const std::string name = QuotedName();
    Write("Alertes non transmises, arrêt", name.empty() ? std::string(warning) : name.substr(1) + " " + std::string(warning),
          unsent.size(), named);
}

void CQVQueueOverflow::Tally(std::vector<TDropped>& dropped, std::string_view alert)
{
    const auto known = std::ranges::find(dropped, alert, &TDropped::alert);
    if (known != dropped.end())
        ++known->count;
    else if (dropped.size() < kMaxNamed)
        dropped.push_back({std::string(alert), 1});
}

void CQVQueueOverflow::Write(std::string_view journalText, std::string_view warning, size_t count,
                             const std::vector<TDropped>& dropped) const
{
    std::string queue;
    {
        const std::lock_guard lock(m_mutex);
        queue = m_queueName;
    }
    // The journal first: whoever reads the warning finds the record already written.
    JournalEvent("ALERT", m_channel, "LOST",
                 FormatLostAlerts(Translate(journalText), m_channel, queue, count, List(dropped, count, "")));
    QV_WARNING(m_logCategory, "%.*s : %s", QV_TEXT(warning), List(dropped, count, "'").c_str());
}

std::string CQVQueueOverflow::QuotedName() const
{
    const std::lock_guard lock(m_mutex);
    return m_queueName.empty() ? "" : " '" + m_queueName + "'";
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
