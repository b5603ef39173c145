#include "System/Thread/HotCode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{

constexpr size_t kLineBytes = 64;
// Markers further apart than that were not laid out by the order: the functions that every frame runs take about 110 KiB.
constexpr uintptr_t kMostBytes = 256 * 1024;
// Of those, the busiest, which come first: asking for all of them did no better (docs/performance.md), and what a thread asks for
// takes the room of other threads' lines in the core's second-level cache.
constexpr size_t kWarmedBytes = 64 * 1024;

struct Span
{
    const char* begin = nullptr;
    size_t bytes = 0;
};

Span FindHotCode()
{
    const auto begin = reinterpret_cast<uintptr_t>(&tovu_hot_code_begin);
    const auto end = reinterpret_cast<uintptr_t>(&tovu_hot_code_end);
    if (end <= begin || end - begin > kMostBytes)
        return {};
    return {reinterpret_cast<const char*>(begin), std::min<size_t>(end - begin, kWarmedBytes)};
}

} // namespace

// The two bodies differ, so that no folding of identical code can give both markers one address.
extern "C" [[gnu::used, gnu::noinline]] void tovu_hot_code_begin()
{
    asm volatile("nop");
}

extern "C" [[gnu::used, gnu::noinline]] void tovu_hot_code_end()
{
    asm volatile("nop\n\tnop");
}

void WarmHotCode()
{
    static const Span hot = FindHotCode();
    for (size_t offset = 0; offset < hot.bytes; offset += kLineBytes)
        __builtin_prefetch(hot.begin + offset, 0, 1);
}
