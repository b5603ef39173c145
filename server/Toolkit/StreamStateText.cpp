#include "Toolkit/StreamStateText.h"

#include "System/App/QVDico.h"

namespace
{

constexpr uint32_t kMsPerSecond = 1000;

} // namespace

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
