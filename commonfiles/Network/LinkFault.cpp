/*
 * Gives a failed attempt to reach a device a code with an optional detail, and turns that code
 * into words. One classifier makes the code from an errno, the other from the first line of a
 * reply. A table then pairs codes with a French text, translated for display, and an English one
 * for the log. The last decision, whether the device itself turned the attempt down, rests on the
 * code and, for a Refusal, on the detail. Nothing is kept between calls.
 */
#include "Network/LinkFault.h"

#include "System/App/QVDico.h"
#include "System/Text/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace
{

constexpr std::string_view kUnauthorized = "401";
constexpr size_t kLongestStatus = 80; // the words come from the peer

struct TFaultWords
{
    LinkFault code;
    const char* shown; // translated on display; a detail follows those that end with ": "
    std::string_view logged;
};

// Translated on display.
constexpr std::array kFaultWords{
    TFaultWords{LinkFault::UnknownHost, "nom d'hôte inconnu", "unknown host name"},
    TFaultWords{LinkFault::Refused, "connexion refusée", "connection refused"},
    TFaultWords{LinkFault::NoRoute, "aucune route vers l'hôte", "no route to host"},
    TFaultWords{LinkFault::TimedOut, "délai dépassé", "timed out"},
    TFaultWords{LinkFault::Unauthorized, "identifiant ou mot de passe refusé : ", "user name or password refused"},
    TFaultWords{LinkFault::Refusal, "réponse du périphérique : ", "refused by the device"},
    TFaultWords{LinkFault::Closed, "connexion fermée par le périphérique", "connection closed by the device"},
    TFaultWords{LinkFault::NoVideoTrack, "aucune piste vidéo enregistrable", "no video track that can be recorded"},
    TFaultWords{LinkFault::UnsupportedCodec, "codec vidéo non enregistrable : ", "video codec that cannot be recorded"},
    TFaultWords{LinkFault::NoAudioTrack, "aucune piste audio", "no audio track"},
    TFaultWords{LinkFault::UnsupportedAudioCodec, "codec audio non enregistrable : ", "audio codec that cannot be recorded"},
    TFaultWords{LinkFault::UnsupportedAudioRate, "fréquence audio non enregistrable : ", "audio rate that cannot be recorded"},
    TFaultWords{LinkFault::BadAnswer, "réponse du périphérique inutilisable", "answer that cannot be used"},
    TFaultWords{LinkFault::Malformed, "réponse illisible du périphérique", "malformed reply"},
    TFaultWords{LinkFault::AwaitingFirstPicture, "en attente de sa première image", "waiting for its first picture"},
    TFaultWords{LinkFault::AwaitingWholePicture, "en attente d'une image entière", "waiting for a whole picture"},
};

// None has no row in the table and gives null, as would a code added to the enum without a row, so
// both callers test the result.
const TFaultWords* FindWords(LinkFault code)
{
    const auto* words = std::ranges::find(kFaultWords, code, &TFaultWords::code);
    return words == kFaultWords.end() ? nullptr : words;
}

constexpr char kServerErrorClass = '5';

} // namespace

LinkFault ClassifyConnectError(int error)
{
    switch (error)
    {
    case ECONNREFUSED: return LinkFault::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return LinkFault::NoRoute;
    case ETIMEDOUT: return LinkFault::TimedOut;
    // Any other error, such as EMFILE, becomes None, which DescribeLinkFault turns into an empty
    // text.
    default: return LinkFault::None;
    }
}

TLinkFault ClassifyStatusLine(std::string_view reply)
{
    // A reply without a line end is taken whole, since substr accepts npos as a count.
    const std::string_view line = reply.substr(0, reply.find_first_of("\r\n"));
    const size_t space = line.find(' ');
    if (!(line.starts_with("RTSP/") || line.starts_with("HTTP/") || line.starts_with("SIP/")) || space == std::string_view::npos)
        return {};
    // In "RTSP/1.0 404 Not Found" the space is at 8, so the status is "404 Not Found". Without the
    // npos test above, npos + 1 would wrap to 0 and the protocol name would pass for a status.
    const std::string status(Trim(line.substr(space + 1)).substr(0, kLongestStatus));
    if (status.size() < 3 || status.starts_with('2'))
        return {};
    // A 1xx or 3xx status also gets here and becomes a Refusal.
    return {status.starts_with(kUnauthorized) ? LinkFault::Unauthorized : LinkFault::Refusal, status};
}

std::string DescribeLinkFault(const TLinkFault& fault)
{
    const TFaultWords* words = FindWords(fault.code);
    // A detail is a peer's words or, as a Modbus exception's name, the server's own in English.
    return words ? Translate(words->shown) + TranslateFromEnglish(fault.detail) : std::string();
}

std::string_view GetLinkFaultName(LinkFault code)
{
    const TFaultWords* words = FindWords(code);
    return words ? words->logged : std::string_view("unknown");
}

bool IsRefusedByAnswer(const TLinkFault& fault)
{
    switch (fault.code)
    {
    case LinkFault::Unauthorized:
    case LinkFault::BadAnswer:
    case LinkFault::NoVideoTrack:
    case LinkFault::UnsupportedCodec:
    case LinkFault::NoAudioTrack:
    case LinkFault::UnsupportedAudioCodec:
    case LinkFault::UnsupportedAudioRate: return true;
    // A status detail begins with its code: "503 Service Unavailable" gives false, "404 Not Found"
    // true. A detail that is empty or starts with a word gives true as well.
    case LinkFault::Refusal: return !fault.detail.starts_with(kServerErrorClass);
    default: return false;
    }
}
