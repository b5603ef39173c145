// The comments of the event journal's records, which hold 80 bytes and are all that the journal's export shows: the names in
// one give way, shortened with an ellipsis, before the reason does. Chiefly the records of alerts that were not delivered:
// category "ALERT", qualifier "LOST", the channel ("mail", "HTTP", "alarm", ...) as sub-category, and a comment that says which
// alert, to which target and why.
//
// Pure functions but for JournalLostAlert, which hands its record to the application's journal. Any thread.
#pragma once

#include <string>
#include <string_view>

inline constexpr size_t kJournalCommentSize = 80;

// `reason` is already in the user's language, as Translate gives it.
std::string FormatLostAlert(std::string_view channel, std::string_view alert, std::string_view target, std::string_view reason);
void JournalLostAlert(std::string_view channel, std::string_view alert, std::string_view target, std::string_view reason);

// `lead` is translated ("Alertes non transmises, file pleine"), `queue` names the queue when the channel has several, and `list`
// names the alerts, ", " between them; the list is cut between two of them, with an ellipsis, where the room ends.
std::string FormatLostAlerts(std::string_view lead, std::string_view channel, std::string_view queue, size_t count,
                             std::string_view list);

// A comment may run on past the 80 bytes into as many more, which a reader of the first 80 alone does not see.
inline constexpr size_t kJournalLongCommentSize = 160;

// A deletion of recordings: the stream, shortened where it must be, and the whole span within the first 80 bytes, then the
// reason (translated), within the long comment.
std::string FormatDeletion(std::string_view stream, std::string_view span, std::string_view reason);

// `text` cut to `size` bytes, its last one an ellipsis when it had to be cut.
std::string ShortenText(std::string_view text, size_t size);
// The two names and the separator between them in `size` bytes: the second, which is the more telling, takes up to two thirds,
// and either takes what the other leaves. No separator when the second is empty.
std::string JoinShortened(std::string_view first, std::string_view separator, std::string_view second, size_t size);
