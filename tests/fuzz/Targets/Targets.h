// The fuzz targets (docs/fuzzing.md): each hands arbitrary bytes to code that reads from a peer or from a file. One thread runs
// them. A target finds a fault by crashing, by tripping a sanitizer or through Require.
#pragma once

#include "System/Buffer/Bytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CQVBubble;

namespace fuzz
{

using Seeds = std::vector<std::string>;
using Runner = std::function<void(ByteSpan input)>;

struct Target
{
    std::string_view name;
    Runner (*prepare)();  // the runner owns what lasts from one input to the next
    Seeds (*makeSeeds)(); // sound inputs, for the fuzzer to start from
};

std::vector<Target> GetTargets();
std::vector<Target> GetProtocolTargets();
std::vector<Target> GetMediaTargets();
std::vector<Target> GetFileTargets();
std::vector<Target> GetServerTargets();
std::vector<Target> GetMobileTargets();
std::vector<Target> GetVisionTargets();
std::vector<Target> GetClientTargets();
std::vector<Target> GetDiscoveryTargets();
std::vector<Target> GetDriverTargets();

template <void (*run)(ByteSpan)>
Runner Stateless()
{
    return run;
}

template <class Rig>
Runner WithRig()
{
    return [rig = std::make_shared<Rig>()](ByteSpan input) { rig->Run(input); };
}

void Require(bool holds, const char* what); // aborts otherwise

// Hands the input over as a connection would, in pieces whose size depends on its length. Each is a heap block of its own, so
// that a read beyond it is seen.
void ForEachPiece(ByteSpan input, const std::function<void(ByteSpan piece)>& take);

// The bytes of a bubble on the wire, as a bubble socket sends it on that channel, in packets of 200 bytes.
std::string FrameBubble(const CQVBubble& bubble, int32_t channel = 7);

} // namespace fuzz
