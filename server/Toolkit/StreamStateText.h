// The words for the state of a stream, and for why it gives nothing yet and when its next attempt begins, in the current
// language. The main window's list and every page with a preview say it alike. Any thread.
#pragma once

#include "Bubble/QVFluxBasic.h"

// "connexion refusée, nouvel essai dans 4 s"; empty when there is nothing to say.
std::string DescribeAttempt(const TLinkFault& fault, uint32_t retryDelayMs);

// `state`, then what DescribeAttempt says between parentheses.
std::string WithAttempt(std::string state, const TLinkFault& fault, uint32_t retryDelayMs);

// "Déconnecté", "Connexion..." or "Connecté".
std::string NameStreamState(FluxState state);

// The state's name, and while no data comes what DescribeAttempt says: "Déconnecté (identifiant ou mot de passe refusé : 401
// Unauthorized, nouvel essai dans 2 s)".
std::string DescribeStreamState(FluxState state, const TLinkFault& fault, uint32_t retryDelayMs);
std::string DescribeStreamState(const CQVFluxBasic& stream);
