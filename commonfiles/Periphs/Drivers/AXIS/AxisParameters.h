// How the AXIS detection reads the parameter lists that a device answers: which groups it asks for, in which order, and what
// each reply gives the descriptor. Replies are outside input; every reader takes any text.
// Functions with no state of their own, for the thread that detects the device.
#pragma once

#include "Periphs/Capabilities/QVPeriphDescriptor.h"

inline constexpr std::string_view kAxisVersionGroup = "Properties.API.HTTP.Version";

bool IsAxisVersion3(std::string_view reply);

struct TAxisQuery
{
    std::string_view group;
    bool required; // without a whole reply, the detection fails
    void (*read)(std::string_view reply, CQVPeriphDescriptor& found);
};

// After the version, in the order asked.
extern const std::array<TAxisQuery, 9> kAxisQueries;

// Every reader in turn, for the fuzzer.
void ReadAxisParameterReplies(std::string_view reply, CQVPeriphDescriptor& found);
