#include "Network/QVLoginThrottle.h"

#include "System/Log.h"
#include "platform/Clock.h"

#include <algorithm>

namespace
{

constexpr const char* kLogCategory = "login";
constexpr size_t kMostFailuresKept = 64; // the delay has reached its ceiling long before

} // namespace

CQVLoginThrottle& LoginThrottle()
{
    static CQVLoginThrottle throttle;
    return throttle;
}

void CQVLoginThrottle::SetJournalHook(JournalHook hook)
{
    const std::lock_guard lock(m_mutex);
    m_journal = std::move(hook);
}

void CQVLoginThrottle::Clear()
{
    const std::lock_guard lock(m_mutex);
    m_addresses.clear();
    m_users.clear();
}

uint32_t CQVLoginThrottle::DelayFor(size_t failures)
{
    if (failures <= kFreeFailures)
        return 0;
    const size_t doublings = std::min<size_t>(failures - kFreeFailures - 1, 5); // 2^5 s is past the ceiling already
    return std::min(kFirstDelayMs << doublings, kMostDelayMs);
}

void CQVLoginThrottle::Age(TKey& key, int64_t now)
{
    while (!key.failures.empty() && now - key.failures.front() >= kWindowMs)
        key.failures.pop_front();
    if (key.failures.empty())
        key.inEpisode = false;
}

auto CQVLoginThrottle::Find(std::map<std::string, TKey>& keys, const std::string& name, int64_t now) -> TKey&
{
    if (keys.size() >= kMostKeys && !keys.contains(name))
        Forget(keys);
    TKey& key = keys[name];
    Age(key, now);
    return key;
}

// Those with no failure left go first, then the one whose newest failure is the oldest.
void CQVLoginThrottle::Forget(std::map<std::string, TKey>& keys)
{
    std::erase_if(keys, [](const auto& entry) { return entry.second.failures.empty(); });
    if (keys.size() < kMostKeys)
        return;
    const auto oldest = std::ranges::min_element(keys, {}, [](const auto& entry) { return entry.second.failures.back(); });
    keys.erase(oldest);
}

uint32_t CQVLoginThrottle::Record(std::string_view protocol, std::string_view address, std::string_view user, bool succeeded)
{
    const int64_t now = platform::TickMs();
    bool episodeStarts = false;
    uint32_t delay = 0;
    JournalHook journal;
    {
        const std::lock_guard lock(m_mutex);
        if (succeeded)
        {
            const auto known = m_addresses.find(std::string(address));
            if (known == m_addresses.end())
                return 0;
            Age(known->second, now);
            return DelayFor(known->second.failures.size() + 1);
        }
        TKey& fromAddress = Find(m_addresses, std::string(address), now);

        TKey& forUser = Find(m_users, std::string(user), now);
        for (TKey* key : {&fromAddress, &forUser})
        {
            key->failures.push_back(now);
            if (key->failures.size() > kMostFailuresKept)
                key->failures.pop_front();
        }
        const uint32_t addressDelay = DelayFor(fromAddress.failures.size());
        const uint32_t userDelay = DelayFor(forUser.failures.size());
        delay = std::max(addressDelay, userDelay);
        episodeStarts = (addressDelay > 0 && !fromAddress.inEpisode) || (userDelay > 0 && !forUser.inEpisode);
        fromAddress.inEpisode = fromAddress.inEpisode || addressDelay > 0;
        forUser.inEpisode = forUser.inEpisode || userDelay > 0;
        if (episodeStarts)
            journal = m_journal;
    }
    if (episodeStarts)
    {
        QV_WARNING(kLogCategory,
                   "repeated wrong passwords over %.*s from %.*s for user '%.*s': each further failure waits up to %u s",
                   QV_TEXT(protocol), QV_TEXT(address), QV_TEXT(user), kMostDelayMs / 1000);
        if (journal)
            journal(protocol, address, user);
    }
    return delay;
}
