/*
 * Each comment is built by first counting the bytes of the parts that must stay, then giving the
 * names what is left of the 80. The room is computed through std::min, so parts that already
 * exceed the limit leave 0 instead of wrapping to a huge size_t. JoinShortened divides that room
 * between two names and leaves the cutting to ShortenText.
 */
#include "System/JournalComment.h"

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
    if (size < kEllipsis.size())
        return {};
    return std::string(text.substr(0, size - kEllipsis.size())).append(kEllipsis);
}

std::string JoinShortened(std::string_view first, std::string_view separator, std::string_view second, size_t size)
{
    const std::string_view mark = second.empty() ? "" : separator;
    const size_t room = size - std::min(size, mark.size());
    // With a size of 40 and " -> " the room is 36. Names of 30 and 35 bytes get 12 and 24; a first
    // name of 5 bytes stays whole and the second gets 31.
    const size_t secondRoom = std::min(second.size(), std::max(room * 2 / 3, room - std::min(room, first.size())));
    const std::string shownSecond = ShortenText(second, secondRoom);
    return ShortenText(first, room - shownSecond.size()) + std::string(mark) + shownSecond;
}

std::string FormatLostAlert(std::string_view channel, std::string_view alert, std::string_view target, std::string_view reason)
{
    const std::string lead = Translate("Alerte non transmise") + Channel(channel, {}) + " : ";
    const std::string tail = reason.empty() ? "" : " : " + std::string(reason);
    // Untranslated, "Alerte non transmise (mail) : " takes 30 bytes and " : timeout" 10, which
    // leaves 40 for the two names. The cut on the next line matters when lead and reason alone
    // pass 80.
    const size_t room = kJournalCommentSize - std::min(kJournalCommentSize, lead.size() + tail.size());
    return ShortenText(lead + JoinShortened(alert, kTargetMark, target, room) + tail, kJournalCommentSize);
}

std::string FormatDeletion(std::string_view stream, std::string_view span, std::string_view reason)
{
    const std::string between = " : ";
    const size_t room = kJournalCommentSize - std::min(kJournalCommentSize, span.size() + between.size());
    return ShortenText(ShortenText(stream, room) + between + std::string(span) + between + std::string(reason),
                       kJournalLongCommentSize);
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
    // Example: a head of 60 bytes leaves 17, and "Alpha, Bravo, Charlie" is cut at its second
    // separator, giving "Alpha, Bravo, …". Without a separator in reach the first name itself is
    // cut.
    const size_t cut = list.substr(0, room + 1).rfind(", ");
    if (cut == std::string_view::npos)
        return ShortenText(head.append(list), kJournalCommentSize);
    return ShortenText(head.append(list.substr(0, cut)).append(more), kJournalCommentSize);
}
