// The words for a stream that gives nothing yet: why its last attempt failed and when the next one begins, in the current
// language. The main window's list and every page with a preview say it alike. Any thread.
#pragma once

#include "Bubble/QVFluxBasic.h"

// "connexion refusée, nouvel essai dans 4 s"; empty when there is nothing to say.
std::string DescribeAttempt(const TLinkFault& fault, uint32_t retryDelayMs);

// `state`, then what DescribeAttempt says between parentheses.
std::string WithAttempt(std::string state, const TLinkFault& fault, uint32_t retryDelayMs);

// "Connexion en cours...", and what DescribeAttempt says of the stream.
std::string DescribeConnecting(const CQVFluxBasic& stream);
