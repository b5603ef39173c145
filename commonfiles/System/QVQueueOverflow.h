// What a full queue of alerts dropped in one episode, from its first drop until the queue has room again. The channel names
// them then, once: one warning in the diagnostic log and one record in the event journal, with how many were dropped and which.
//
// A stop that leaves alerts unsent names them alike, in one warning and one journal record.
//
// Any thread may note a drop; the channel's own thread reports, and so does whoever stops or empties the channel.
#pragma once

#include "System/DropTally.h"

#include <mutex>
#include <span>
#include <string>
#include <string_view>

class CQVQueueOverflow
{
public:
    static constexpr size_t kMaxNamed = DropTally::kMaxNamed; // distinct alerts named in one report; the count covers the rest

    // `logCategory` is that of the diagnostic log; `channel` names the channel in the journal, as "mail" or "SMS".
    CQVQueueOverflow(std::string_view logCategory, std::string_view channel) : m_logCategory(logCategory), m_channel(channel) {}

    // For a channel of several queues, as the alarm links: the name of this one, which the reports then give.
    void SetQueueName(std::string_view name);

    // `alert` names the alert that was dropped: a mail's subject, an event's code.
    void Note(std::string_view alert);

    // Ends the episode. Nothing when nothing was dropped.
    void Report();

    // Names the alerts that a stop leaves unsent, after `warning` (as "stopped with 3 event(s) unsent"). Nothing when none is.
    void ReportUnsent(std::span<const std::string> unsent, std::string_view warning) const;

private:
    std::string QuotedName() const; // with a blank in front, or empty
    void Write(std::string_view journalText, std::string_view warning, const DropTally& dropped) const;

    const std::string_view m_logCategory;
    const std::string_view m_channel;
    mutable std::mutex m_mutex;
    std::string m_queueName;
    DropTally m_dropped;
};
