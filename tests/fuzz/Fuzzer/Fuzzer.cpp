// Runs one fuzz target under libFuzzer.   Usage: fuzzer [TARGET CORPUS_FOLDER_OR_INPUT [libFuzzer's options]]
#include "fuzz/Targets/Targets.h"
#include "support/Places.h"

#include <csignal>
#include <filesystem>
#include <iostream>

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*run)(const uint8_t* data, size_t size));

namespace
{

[[gnu::section("__libfuzzer_extra_counters"), gnu::used]] alignas(64) uint8_t g_blockCounters[1 << 16];
fuzz::Runner g_runner;

int RunInput(const uint8_t* data, size_t size)
{
    g_runner({data, size});
    return 0;
}

void WriteSeeds(const fuzz::Target& target, const std::string& folder)
{
    int number = 0;
    for (const std::string& seed : target.makeSeeds())
        test::WriteFile(folder + "/seed-" + std::to_string(++number), seed);
}

} // namespace

// Only GCC builds the product, and libFuzzer does not know GCC's way to report a basic block: it goes into the extra counters.
extern "C" [[gnu::no_sanitize_coverage, gnu::no_sanitize("address", "undefined")]] void __wrap___sanitizer_cov_trace_pc()
{
    const uintptr_t block = reinterpret_cast<uintptr_t>(__builtin_return_address(0)) - reinterpret_cast<uintptr_t>(RunInput);
    uint8_t& counter = g_blockCounters[block * 0x9E37'79B9'7F4A'7C15 >> 48];
    counter += counter != UINT8_MAX;
}

// Nor does it follow comparisons of floating-point numbers.
extern "C" [[gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" [[gnu::no_sanitize_coverage]] void __sanitizer_cov_trace_cmpd(double, double) {}

int main(int argc, char** argv)
{
    const std::vector<fuzz::Target> targets = fuzz::GetTargets();
    const auto target = std::ranges::find(targets, argc > 2 ? argv[1] : "", &fuzz::Target::name);
    if (target == targets.end())
    {
        for (const fuzz::Target& each : targets)
            std::cout << each.name << '\n';
        return argc > 1;
    }

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::signal(SIGPIPE, SIG_IGN);
    if (std::filesystem::is_directory(argv[2]))
        WriteSeeds(*target, argv[2]);
    g_runner = target->prepare();
    std::atexit([] { g_runner = nullptr; }); // libFuzzer never returns, and a rig must end before the statics that it uses

    argv[1] = argv[0];
    --argc;
    ++argv;
    return LLVMFuzzerRunDriver(&argc, &argv, RunInput);
}
