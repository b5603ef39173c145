// Recordings for tests (library test_stores).
#pragma once

#include "Store/QVBubbleFilterStore.h"
#include "System/QVTime.h"
#include "support/Bubbles/Bubbles.h"

#include <set>
#include <sys/resource.h>

namespace test
{

struct TSeries
{
    int count = 30;
    int keyInterval = 5;
    uint64_t start = kClipStart;
    uint64_t interval = kFileTimePerSecond;
    size_t payloadSize = 100;
};

std::vector<CQVBubble> MakeSeries(const TSeries& series = {}); // their timestamps count from 0

DistributorPtr MakeInput(CQVGUID streamGUID); // it never drops a bubble

// Every bubble of a built store, in the order of writing unless the clock went back.
std::vector<CQVBubble> ReadStore(CQVBubbleFilterStore& store);

// The serialized bubbles, to compare them bit for bit.
std::vector<std::string> BytesOf(std::span<const CQVBubble> bubbles);

// The full paths of the files below a folder whose names begin so.
std::vector<std::string> FindBelow(const std::string& folder, std::string_view prefix);

// The first bubble of each closed file below a folder whose name begins so, by its summary.
std::set<CQVGUID> FindFirstBubbles(const std::string& folder, std::string_view prefix);

// While it lives, a write of this process that would make a file longer than that fails half-way.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();

private:
    rlimit m_former{};
};

} // namespace test
