/*
 * Gathers dropped alerts in a tally under the lock, then takes the tally out and writes it to the
 * journal and the log with the lock released. Alerts left at a stop go through a tally of their
 * own to the same Write.
 */
#include "System/QVQueueOverflow.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/JournalComment.h"
#include "System/Log.h"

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
        // Read before the drop is added, so that only the first of an episode is announced.
        first = m_dropped.IsEmpty();
        m_dropped.Note(alert);
    }
    if (first)
        QV_INFO(m_logCategory, "queue%s full, its oldest alerts are dropped until it has room", QuotedName().c_str());
}

void CQVQueueOverflow::Report()
{
    DropTally dropped;
    {
        const std::lock_guard lock(m_mutex);
        // Emptying the tally under the lock starts a new episode for drops that arrive during the
        // write. The lock must be released before Write and QuotedName, which take the same
        // non-recursive mutex.
        dropped = std::exchange(m_dropped, {});
    }
    if (dropped.IsEmpty())
        return;
    Write("Alertes non transmises, file pleine",
          "queue" + QuotedName() + " full, " + std::to_string(dropped.GetCount()) + " alert(s) dropped", dropped);
}

void CQVQueueOverflow::ReportUnsent(std::span<const std::string> unsent, std::string_view warning) const
{
    if (unsent.empty())
        return;
    DropTally named;
    for (const std::string& alert : unsent)
        named.Note(alert);
    const std::string name = QuotedName();
    // The blank in front of the quoted name is cut, as the name opens the line here: "'A' stopped
    // with 3 event(s) unsent".
    Write("Alertes non transmises, arrêt", name.empty() ? std::string(warning) : name.substr(1) + " " + std::string(warning),
          named);
}

void CQVQueueOverflow::Write(std::string_view journalText, std::string_view warning, const DropTally& dropped) const
{
    std::string queue;
    {
        const std::lock_guard lock(m_mutex);
        queue = m_queueName;
    }
    // The journal first: whoever reads the warning finds the record already written.
    JournalEvent("ALERT", m_channel, "LOST",
                 FormatLostAlerts(Translate(journalText), m_channel, queue, dropped.GetCount(), dropped.List("")));
    QV_WARNING(m_logCategory, "%.*s : %s", QV_TEXT(warning), dropped.List("'").c_str());
}

std::string CQVQueueOverflow::QuotedName() const
{
    const std::lock_guard lock(m_mutex);
    return m_queueName.empty() ? "" : " '" + m_queueName + "'";
}
