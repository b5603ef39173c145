#include "Network/QVLoginThrottle.h"

#include "System/Log.h"
#include "System/Thread/QVThread.h"
#include "platform/Clock.h"

#include <algorithm>

namespace
{

constexpr const char* kLogCategory = "login";
// The delay has reached its ceiling by then: 1 s doubled five times is past it.
constexpr uint32_t kMostFailuresKept = CQVLoginThrottle::kFreeFailures + 5;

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

bool CQVLoginThrottle::WaitOut(uint32_t delayMs)
{
    const int64_t due = platform::TickMs() + delayMs;
    for (int64_t now = platform::TickMs(); now < due; now = platform::TickMs())
    {
        if (!CQVThread::SleepOnClock(static_cast<uint32_t>(due - now)))
            return false;
    }
    return true;
}

uint32_t CQVLoginThrottle::TKey::Pace() const
{
    if (failures < kFreeFailures)
        return 0;
    return std::min(kFirstDelayMs << (failures - kFreeFailures), kMostDelayMs);
}

// Only time without an attempt eases the pace, one step a spell, so that waiting for answers earns a guesser nothing.
void CQVLoginThrottle::TKey::Calm(int64_t now)
{
    while (failures > 0 && now - lastAnswer >= kQuietSpellMs)
    {
        lastAnswer += kQuietSpellMs;
        --failures;
    }
    if (failures < kFreeFailures)
        inEpisode = false;
}

// The answers of a key under a delay go out one at a time, each a delay after the one before.
int64_t CQVLoginThrottle::TKey::Turn(int64_t now) const
{
    const uint32_t pace = Pace();
    return pace == 0 ? now : std::max(now, lastAnswer) + pace;
}

auto CQVLoginThrottle::Find(Keys& keys, std::string_view name, int64_t now) -> TKey&
{
    auto found = keys.find(name);
    if (found == keys.end())
    {
        if (keys.size() >= kMostKeys)
            Forget(keys, now);
        found = keys.emplace(std::string(name), TKey{}).first;
    }
    found->second.Calm(now);
    return found->second;
}

// Those with no failure left go first, then the one with the fewest failures and the oldest answer.
void CQVLoginThrottle::Forget(Keys& keys, int64_t now)
{
    for (auto& [name, key] : keys)
        key.Calm(now);
    std::erase_if(keys, [](const auto& entry) { return entry.second.failures == 0; });
    if (keys.size() < kMostKeys)
        return;
    const auto weakest = std::ranges::min_element(
        keys, {}, [](const auto& entry) { return std::pair(entry.second.failures, entry.second.lastAnswer); });
    keys.erase(weakest);
}

uint32_t CQVLoginThrottle::Record(std::string_view protocol, std::string_view address, std::string_view user, bool succeeded)
{
    const int64_t now = platform::TickMs();
    bool episodeStarts = false;
    int64_t answer = now;
    JournalHook journal;
    {
        const std::lock_guard lock(m_mutex);
        TKey& fromAddress = Find(m_addresses, address, now);
        if (succeeded && fromAddress.Pace() == 0)
            return 0;
        TKey& forUser = Find(m_users, user, now);
        answer = std::max(fromAddress.Turn(now), forUser.Turn(now));
        // A right password takes no turn from the others: once answered, it tells no more than any answer would.
        for (TKey* key : {&fromAddress, &forUser})
        {
            if (succeeded)
                break;
            key->lastAnswer = std::max(key->lastAnswer, answer);
            key->failures = std::min(key->failures + 1, kMostFailuresKept);
            if (key->failures > kFreeFailures && !key->inEpisode)
                episodeStarts = key->inEpisode = true;
        }
        if (episodeStarts)
            journal = m_journal;
    }
    if (episodeStarts)
    {
        QV_WARNING(kLogCategory,
                   "repeated wrong passwords over %.*s from %.*s for user '%.*s': further attempts are answered one at a time, "
                   "up to %u s apart",
                   QV_TEXT(protocol), QV_TEXT(address), QV_TEXT(user), kMostDelayMs / 1000);
        if (journal)
            journal(protocol, address, user);
    }
    return static_cast<uint32_t>(answer - now);
}
