/*
 * Runs the fuzz targets as ordinary tests, one test for each target name. A run gets the target's
 * seeds first, then the kept findings from the folder of that name. There is no result to compare:
 * returning from each input is the pass.
 */
#include "fuzz/Targets/Targets.h"
#include "support/Places.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

std::vector<std::string> ListTargets()
{
    std::vector<std::string> names;
    for (const fuzz::Target& target : fuzz::GetTargets())
        names.emplace_back(target.name);
    return names;
}

using Fuzz = testing::TestWithParam<std::string>;

// A fault ends the program. Most of those in the kept inputs show under the sanitizers only.
TEST_P(Fuzz, SurvivesItsSeedsAndWhatOnceBrokeIt)
{
    const std::vector<fuzz::Target> targets = fuzz::GetTargets();
    const fuzz::Target& target = *std::ranges::find(targets, GetParam(), &fuzz::Target::name);
    fuzz::Seeds inputs = target.makeSeeds();
    // With an error code, a missing folder gives an empty loop instead of an exception.
    std::error_code none;
    for (const auto& file : std::filesystem::directory_iterator(test::SourcePath("tests/fuzz/findings/" + GetParam()), none))
        inputs.push_back(test::ReadFile(file.path()));

    const fuzz::Runner run = target.prepare();
    for (const std::string& input : inputs)
        run(std::vector<uint8_t>(input.begin(), input.end()));
}

INSTANTIATE_TEST_SUITE_P(Targets, Fuzz, testing::ValuesIn(ListTargets()), [](const auto& info) { return info.param; });

} // namespace
