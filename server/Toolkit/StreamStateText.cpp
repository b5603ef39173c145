#include "Toolkit/StreamStateText.h"

#include "System/App/QVDico.h"

#include <array>

namespace
{

// Translated on display.
constexpr std::array kFaultTexts{
    std::pair{LinkFault::UnknownHost, "nom d'hôte inconnu"},
    std::pair{LinkFault::Refused, "connexion refusée"},
    std::pair{LinkFault::NoRoute, "aucune route vers l'hôte"},
    std::pair{LinkFault::TimedOut, "délai dépassé"},
    std::pair{LinkFault::Unauthorized, "identifiant ou mot de passe refusé : "},
    std::pair{LinkFault::Refusal, "réponse du périphérique : "},
    std::pair{LinkFault::Closed, "connexion fermée par le périphérique"},
    std::pair{LinkFault::NoVideoTrack, "aucune piste vidéo enregistrable"},
    std::pair{LinkFault::UnsupportedCodec, "codec vidéo non enregistrable : "},
};

constexpr uint32_t kMsPerSecond = 1000;

} // namespace

std::string DescribeLinkFault(const TLinkFault& fault)
{
    const auto* text = std::ranges::find(kFaultTexts, fault.code, &std::pair<LinkFault, const char*>::first);
    if (text == kFaultTexts.end())
        return {};
    return Translate(text->second) + fault.detail;
}

std::string DescribeAttempt(const TLinkFault& fault, uint32_t retryDelayMs)
{
    std::string text = DescribeLinkFault(fault);
    if (retryDelayMs == 0)
        return text;
    const uint32_t seconds = (retryDelayMs + kMsPerSecond - 1) / kMsPerSecond;
    return (text.empty() ? "" : text + ", ") + Translate("nouvel essai dans ") + std::to_string(seconds) + " s";
}

std::string WithAttempt(std::string state, const TLinkFault& fault, uint32_t retryDelayMs)
{
    const std::string attempt = DescribeAttempt(fault, retryDelayMs);
    return attempt.empty() ? state : state + " (" + attempt + ")";
}

std::string DescribeConnecting(const CQVFluxBasic& stream)
{
    return WithAttempt(Translate("Connexion en cours..."), stream.GetFault(), stream.GetRetryDelay());
}
