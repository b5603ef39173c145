/*
 * Writes audit events as English sentences and later turns a stored sentence into one in the
 * operator's language. AuditLog finds the event's pattern, fills it with its arguments and hands
 * the line to the log with the event's number. ShowLine goes the other way: it tries the stored
 * patterns on the line, recovers the values from the text alone and sets them into the translated
 * pattern. Both tables therefore need a row for the same events, and a place number must mean the
 * same value in both.
 */
#include "App/QVFilterLogServer.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"

#include <array>

namespace
{

// A placeholder is '%', a letter and the argument's place: s a text, p a text in parentheses unless it is empty, t a time,
// d a number; a is the application's name and version.
struct TWording
{
    AuditEvent event;
    // The place number ties a value to its spot, not its order in the sentence: UserWriteIO names
    // place 1 before place 2 as stored, and after it as shown. If a stored wording changes, lines
    // already written with the old one no longer match and are shown as they are.
    std::string_view pattern;
};

// As they are stored.
constexpr TWording kWordings[] = {
    {AuditEvent::SystemStarted, "System '%a0' started"},
    {AuditEvent::SystemStopped, "System '%a0' stopped"},
    {AuditEvent::SystemExportLog, "System export log from %t0 to %t1"},
    {AuditEvent::SystemExportStreams, "System export streams '%s0' from %t1 to %t2"},
    {AuditEvent::SystemDeleteFile, "System delete file '%s0'"},
    {AuditEvent::UserConnected, "Network connection user '%s0' from '%s1'"},
    {AuditEvent::UserDisconnected, "Network disconnection user '%s0'"},
    {AuditEvent::UserStartStream, "Network user '%s0' start stream '%s1' %p2from %t3"},
    {AuditEvent::UserStopStream, "Network user '%s0' stop stream '%s1' to %t2"},
    {AuditEvent::UserReadData, "Network user '%s0' read data '%s1' at %t2"},
    {AuditEvent::UserReadEventGraph, "Network user '%s0' read event graph '%s1' from %t2 to %t3"},
    {AuditEvent::UserExportImage, "Network user '%s0' export image '%s1' at %t2"},
    {AuditEvent::UserExportStreams, "Network user '%s0' export streams '%s1' from %t2 to %t3"},
    {AuditEvent::UserExportFile, "Network user '%s0' export file '%s1'"},
    {AuditEvent::UserDeleteFile, "Network user '%s0' delete file '%s1'"},
    {AuditEvent::UserPTZ, "Network user '%s0' PTZ '%s1'"},
    {AuditEvent::UserWriteIO, "Network user '%s0' write i/o '%s1' to '%d2'"},
    {AuditEvent::UserReadIO, "Network user '%s0' read i/o '%s1'"},
    {AuditEvent::UserPTZPreset, "Network user '%s0' PTZ preset '%s2' on '%s1'"},
    {AuditEvent::UserPTZGuardTour, "Network user '%s0' PTZ guardtour '%s2' on '%s1'"},
    {AuditEvent::StreamStarted, "Stream '%s0' started"},
    {AuditEvent::StreamStopped, "Stream '%s0' stopped"},
    {AuditEvent::StreamConnected, "Stream '%s0' connected"},
    {AuditEvent::StreamDisconnected, "Stream '%s0' disconnected"},
    {AuditEvent::AlarmEnabled, "Alarm '%s0' enabled"},
    {AuditEvent::AlarmDisabled, "Alarm '%s0' disabled"},
    {AuditEvent::AlarmTriggered, "Alarm '%s0' triggered"},
    {AuditEvent::NotificationReceived, "Notification '%s0' received with message '%s1'"},
    {AuditEvent::NotificationSent, "Notification '%s0' sended with message '%s1'"},
};

// As they are shown.
// Translated on display.
constexpr TWording kShownWordings[] = {
    {AuditEvent::SystemStarted, "Système '%a0' démarré"},
    {AuditEvent::SystemStopped, "Système '%a0' arrêté"},
    {AuditEvent::SystemExportLog, "Système : export de l'historique du %t0 au %t1"},
    {AuditEvent::SystemExportStreams, "Système : export des flux '%s0' du %t1 au %t2"},
    {AuditEvent::SystemDeleteFile, "Système : suppression du fichier '%s0'"},
    {AuditEvent::UserConnected, "Connexion réseau de l'utilisateur '%s0' depuis '%s1'"},
    {AuditEvent::UserDisconnected, "Déconnexion réseau de l'utilisateur '%s0'"},
    {AuditEvent::UserStartStream, "L'utilisateur réseau '%s0' démarre le flux '%s1' %p2à partir du %t3"},
    {AuditEvent::UserStopStream, "L'utilisateur réseau '%s0' arrête le flux '%s1' au %t2"},
    {AuditEvent::UserReadData, "L'utilisateur réseau '%s0' lit les données '%s1' du %t2"},
    {AuditEvent::UserReadEventGraph, "L'utilisateur réseau '%s0' lit le graphe d'événements '%s1' du %t2 au %t3"},
    {AuditEvent::UserExportImage, "L'utilisateur réseau '%s0' exporte l'image '%s1' du %t2"},
    {AuditEvent::UserExportStreams, "L'utilisateur réseau '%s0' exporte les flux '%s1' du %t2 au %t3"},
    {AuditEvent::UserExportFile, "L'utilisateur réseau '%s0' exporte le fichier '%s1'"},
    {AuditEvent::UserDeleteFile, "L'utilisateur réseau '%s0' supprime le fichier '%s1'"},
    {AuditEvent::UserPTZ, "L'utilisateur réseau '%s0' pilote la caméra '%s1'"},
    {AuditEvent::UserWriteIO, "L'utilisateur réseau '%s0' écrit '%d2' sur l'E/S '%s1'"},
    {AuditEvent::UserReadIO, "L'utilisateur réseau '%s0' lit l'E/S '%s1'"},
    {AuditEvent::UserPTZPreset, "L'utilisateur réseau '%s0' appelle la préposition '%s2' de '%s1'"},
    {AuditEvent::UserPTZGuardTour, "L'utilisateur réseau '%s0' lance la ronde '%s2' de '%s1'"},
    {AuditEvent::StreamStarted, "Flux '%s0' démarré"},
    {AuditEvent::StreamStopped, "Flux '%s0' arrêté"},
    {AuditEvent::StreamConnected, "Flux '%s0' connecté"},
    {AuditEvent::StreamDisconnected, "Flux '%s0' déconnecté"},
    {AuditEvent::AlarmEnabled, "Alarme '%s0' activée"},
    {AuditEvent::AlarmDisabled, "Alarme '%s0' désactivée"},
    {AuditEvent::AlarmTriggered, "Alarme '%s0' déclenchée"},
    {AuditEvent::NotificationReceived, "Notification '%s0' reçue avec le message '%s1'"},
    {AuditEvent::NotificationSent, "Notification '%s0' envoyée avec le message '%s1'"},
};

constexpr size_t kPlaceholderLength = 3; // '%', the form and the place
// Places run from 0 to 3. A stored pattern with a higher one would make MatchPattern throw at
// places.at, so raise this first.
constexpr size_t kMaxPlaces = 4;
using TPlaces = std::array<std::string_view, kMaxPlaces>;

// Whether the text reads as the pattern, and then what stands at each place. A name may hold any sign, quotes included, so a
// place takes as little as it can and gives more when the rest does not match.
bool MatchPattern(std::string_view pattern, std::string_view text, TPlaces& places)
{
    // Compares the fixed text before the first placeholder, then tries each length for the value
    // and calls itself on what remains. The views in `places` point into `text` and hold only as
    // long as it does. They are written on the way back from a full match, so a failed attempt
    // leaves them untouched.
    const size_t at = pattern.find('%');
    const std::string_view literal = pattern.substr(0, at);
    if (!text.starts_with(literal))
        return false;
    text.remove_prefix(literal.size());
    // The text must end with the pattern; this is what makes an earlier place grow when something
    // is left over.
    if (at == std::string_view::npos)
        return text.empty();
    // The two signs after '%' are read without a check, so each placeholder of a stored pattern
    // must be complete. The form letter plays no part in matching.
    const size_t place = static_cast<size_t>(pattern[at + 2] - '0');
    const std::string_view rest = pattern.substr(at + kPlaceholderLength);
    // For "Stream '%s0' started" and a stream named "a' started", length 1 leaves a second "'
    // started" over and fails, and length 10 takes the whole name. Length 0 is needed for an empty
    // value, and the full length for a place that ends the pattern.
    for (size_t length = 0; length <= text.size(); ++length)
    {
        if (MatchPattern(rest, text.substr(length), places))
        {
            places.at(place) = text.substr(0, length);
            return true;
        }
    }
    return false;
}

// The pattern with each placeholder replaced by what `text(form, place)` gives; a placeholder cut short at the end stays as it
// is.
template <class Text>
std::string FillPlaces(std::string_view pattern, const Text& text)
{
    std::string filled;
    std::string_view rest = pattern;
    // Only the pattern is searched, not the text already filled in, so a file named "50%s0" is
    // written as it is and not expanded again.
    for (size_t at; (at = rest.find('%')) != std::string_view::npos && at + kPlaceholderLength <= rest.size();
         rest.remove_prefix(at + kPlaceholderLength))
        filled.append(rest.substr(0, at)).append(text(rest[at + 1], static_cast<size_t>(rest[at + 2] - '0')));
    return filled.append(rest);
}

// Gives the text of one value as it is stored. The form alone decides which side of the argument
// is used, and 'a' uses none of it.
std::string Expand(char form, const CQVAuditArgument& argument)
{
    const std::string text(argument.GetText());
    const uint64_t time = argument.GetTime();
    switch (form)
    {
    // Brings its own trailing space, because the pattern has none after the place: '%s1' %p2from
    // gives "'Door' (web) from" or, when empty, "'Door' from" with a single space.
    case 'p': return text.empty() ? text : "(" + text + ") ";
    // kAuditNow stands for the moment at which the line is written, so it is replaced here and the
    // stored line holds a real time.
    case 't': return FormatDateTime(time == kAuditNow ? GetCurrentFileTime() : time, kDateSlashedMs, kInLocalTime);
    case 'd': return FormatInt64(argument.GetNumber());
    case 'a': return GetApp() ? GetApp()->GetName() + " V" + GetApp()->GetVersion().ToString() : "";
    default: return text;
    }
}

} // namespace

void CQVFilterLogServer::AuditLog(AuditEvent event, AuditArguments arguments)
{
    const auto wording = std::ranges::find(kWordings, event, &TWording::event);
    // An event without a stored wording is left out of the log altogether.
    if (wording == std::end(kWordings))
        return;
    const std::string line = FillPlaces(wording->pattern, [&](char form, size_t place) {
        // An argument that the caller did not pass is replaced by a default one, so the list is
        // not read past its end.
        return Expand(form, place < arguments.size() ? arguments.begin()[place] : CQVAuditArgument());
    });
    AddLog(static_cast<int32_t>(event), line);
}

// The first pattern that matches, in the order of the table, decides the event. A line that
// matches none comes back unchanged.
std::string CQVFilterLogServer::ShowLine(std::string_view stored)
{
    for (const TWording& wording : kWordings)
    {
        TPlaces places;
        if (!MatchPattern(wording.pattern, stored, places))
            continue;
        // Used without a check for the end of the table, so an event added to kWordings needs its
        // row in kShownWordings as well.
        const auto french = std::ranges::find(kShownWordings, wording.event, &TWording::event);
        // The pattern is translated before it is filled, so the dictionary needs one entry for
        // each wording, and a translation must keep the placeholders. The form is ignored, since
        // the values were already formatted when stored: "(web) " does not get a second pair of
        // parentheses.
        return FillPlaces(Translate(french->pattern), [&](char, size_t place) {
            // A translation may name a place that the stored line does not have; it then shows an
            // empty text.
            return std::string(place < kMaxPlaces ? places[place] : std::string_view());
        });
    }
    return std::string(stored);
}
