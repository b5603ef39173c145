/*
 * Puts together the text for a stream's state, each longer form built on a shorter one: the
 * state's name, then in parentheses the fault and the wait before the next attempt.
 */
#include "Toolkit/StreamStateText.h"

#include "System/App/QVDico.h"

#include <array>

namespace
{

constexpr uint32_t kMsPerSecond = 1000;

// Translated on display, in the order of FluxState.
constexpr std::array<std::string_view, 3> kStateNames{"Déconnecté", "Connexion...", "Connecté"};

} // namespace

std::string DescribeAttempt(const TLinkFault& fault, uint32_t retryDelayMs)
{
    std::string text = DescribeLinkFault(fault);
    if (retryDelayMs == 0)
        return text;
    // Rounded up, so that a wait never reads as 0 s: 1 ms gives 1 s and 3200 ms gives 4 s.
    const uint32_t seconds = (retryDelayMs + kMsPerSecond - 1) / kMsPerSecond;
    return (text.empty() ? "" : text + ", ") + Translate("nouvel essai dans ") + std::to_string(seconds) + " s";
}

std::string WithAttempt(std::string state, const TLinkFault& fault, uint32_t retryDelayMs)
{
    const std::string attempt = DescribeAttempt(fault, retryDelayMs);
    return attempt.empty() ? state : state + " (" + attempt + ")";
}

std::string NameStreamState(FluxState state)
{
    const auto index = static_cast<size_t>(state);
    // A value outside the table gives an empty name; a negative one becomes a huge index and ends
    // there too.
    return index < kStateNames.size() ? Translate(kStateNames[index]) : std::string();
}

std::string DescribeStreamState(FluxState state, const TLinkFault& fault, uint32_t retryDelayMs)
{
    std::string name = NameStreamState(state);
    // Once data comes, the fault and the delay are left out even if they are set.
    return state == FluxState::Receiving ? name : WithAttempt(std::move(name), fault, retryDelayMs);
}

std::string DescribeStreamState(const CQVFluxBasic& stream)
{
    return DescribeStreamState(stream.GetState(), stream.GetFault(), stream.GetRetryDelay());
}
