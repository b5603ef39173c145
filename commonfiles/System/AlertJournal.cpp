/*
 * Builds the journal comments for alerts that could not be sent and keeps them within
 * kJournalCommentSize bytes. A single alert goes from JournalLostAlert through FormatLostAlert to
 * JournalEvent; FormatLostAlerts returns a summary of several for its caller to record. Both cut
 * their variable parts first, and ShortenText has the last word on the length.
 */
#include "System/AlertJournal.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"

#include <algorithm>

namespace
{

constexpr std::string_view kEllipsis = "…"; // one byte in Windows-1252
constexpr std::string_view kTargetMark = " -> ";

std::string Channel(std::string_view channel, std::string_view queue)
{
    std::string text = " (" + std::string(channel);
    if (!queue.empty())
        text.append(" ").append(queue);
    return text + ")";
}

} // namespace

std::string ShortenText(std::string_view text, size_t size)
{
    if (text.size() <= size)
        return std::string(text);
    // Below the length of the ellipsis the subtraction that follows would wrap around, so nothing
    // is shown.
    if (size < kEllipsis.size())
        return {};
    return std::string(text.substr(0, size - kEllipsis.size())).append(kEllipsis);
}

// The alert's name and the target share what the lead, the channel and the reason leave; either takes what the other does not
// need of its part; the target, the shorter and the more telling, takes up to two thirds.
std::string FormatLostAlert(std::string_view channel, std::string_view alert, std::string_view target, std::string_view reason)
{
    const std::string lead = Translate("Alerte non transmise") + Channel(channel, {}) + " : ";
    const std::string tail = reason.empty() ? "" : " : " + std::string(reason);
    const std::string_view mark = target.empty() ? "" : kTargetMark;
    const size_t fixed = lead.size() + mark.size() + tail.size();
    const size_t room = kJournalCommentSize > fixed ? kJournalCommentSize - fixed : 0;
    // With a room of 90, an alert of 80 and a target of 70, the target gets 60 and the alert 30.
    // An alert of 20 leaves 70, so a target of 80 gets 70.
    const size_t targetRoom = std::min(target.size(), std::max(room * 2 / 3, room - std::min(room, alert.size())));
    const std::string shownTarget = ShortenText(target, targetRoom);
    const std::string shownAlert = ShortenText(alert, room - shownTarget.size());
    return ShortenText(lead + shownAlert + std::string(mark) + shownTarget + tail, kJournalCommentSize);
}

void JournalLostAlert(std::string_view channel, std::string_view alert, std::string_view target, std::string_view reason)
{
    JournalEvent("ALERT", channel, "LOST", FormatLostAlert(channel, alert, target, reason));
}

std::string FormatLostAlerts(std::string_view lead, std::string_view channel, std::string_view queue, size_t count,
                             std::string_view list)
{
    std::string head =
        std::string(lead) + Channel(channel, ShortenText(queue, kJournalCommentSize / 4)) + " : " + std::to_string(count) + " : ";
    if (head.size() + list.size() <= kJournalCommentSize)
        return head.append(list);
    const std::string more = ", " + std::string(kEllipsis);
    const size_t room = kJournalCommentSize - std::min(kJournalCommentSize, head.size() + more.size());
    // Cuts between items: with a room of 7, "A1, B2, C3" is searched as "A1, B2, " and becomes
    // "A1, B2, …". When not even one separator is in reach, the list is cut inside an item
    // instead.
    const size_t cut = list.substr(0, room + 1).rfind(", ");
    if (cut == std::string_view::npos)
        return ShortenText(head.append(list), kJournalCommentSize);
    return ShortenText(head.append(list.substr(0, cut)).append(more), kJournalCommentSize);
}
