/*
 * Builds series of bubbles for tests, reads stores back and looks into the files on disk. Bubbles
 * made or read here can be turned into byte strings for comparison, while the file searches work
 * on paths and raw bytes without opening a store. A separate guard makes writes fail by lowering
 * the file size limit of the process.
 */
#include "support/Stores/Stores.h"

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test
{

// With the defaults, bubbles 0, 5, 10 and so on up to 25 are keys, and bubble 7 is stamped start +
// 7 * interval. Both times of a bubble are equal.
std::vector<CQVBubble> MakeSeries(const TSeries& series)
{
    std::vector<CQVBubble> bubbles;
    for (int number = 0; number < series.count; ++number)
    {
        const uint64_t time = series.start + number * series.interval;
        bubbles.emplace_back(NumberedBubble(number, number % series.keyInterval == 0, series.payloadSize)).SetTimes(time, time);
    }
    return bubbles;
}

DistributorPtr MakeInput(CQVGUID streamGUID)
{
    const auto input = std::make_shared<CQVBubbleDistributor>(0, 0);
    input->SetStreamGUID(streamGUID);
    return input;
}

std::vector<CQVBubble> ReadStore(CQVBubbleFilterStore& store)
{
    std::vector<CQVBubble> bubbles;
    CQVBubble bubble;
    TStorePosition position = store.ReadAt(0, 1, bubble);
    // The bubble from ReadAt is stored before ReadNext overwrites it; an invalid position gives an
    // empty list.
    for (bool read = position.IsValid(); read; read = store.ReadNext(position, bubble))
        bubbles.push_back(bubble);
    return bubbles;
}

std::vector<std::string> BytesOf(std::span<const CQVBubble> bubbles)
{
    std::vector<std::string> all;
    for (const CQVBubble& bubble : bubbles)
    {
        CQVBuffer bytes;
        bubble.Serialize(bytes);
        all.emplace_back(bytes.GetText());
    }
    return all;
}

std::vector<std::string> FindBelow(const std::string& folder, std::string_view prefix)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (entry.path().filename().string().starts_with(prefix))
            paths.push_back(entry.path());
    }
    return paths;
}

std::set<CQVGUID> FindFirstBubbles(const std::string& folder, std::string_view prefix)
{
    std::set<CQVGUID> firsts;
    for (const std::string& path : FindBelow(folder, prefix))
    {
        std::ifstream file(path, std::ios::binary);
        // 88 bytes reach just to the end of the GUID: its high half is at 72 to 79, its low half
        // at 80 to 87. A shorter file throws.
        std::array<char, 88> head{};
        if (!file.read(head.data(), head.size()))
            throw std::runtime_error("no summary in " + path);
        uint64_t high = 0;
        uint64_t low = 0;
        std::memcpy(&high, head.data() + 72, 8);
        std::memcpy(&low, head.data() + 80, 8);
        firsts.insert({high, low});
    }
    return firsts;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    // The default action of SIGXFSZ would end the process; ignored, the write fails with EFBIG
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_former);
    // Only the soft limit is lowered: an unprivileged process could not raise the hard one again
    // in the destructor.
    const rlimit limit{bytes, m_former.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_former);
}

} // namespace test
