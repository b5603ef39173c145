#include "Network/QVLoginThrottle.h"

#include "System/Log.h"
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

size_t CQVLoginThrottle::CountPending(std::string_view address) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_addresses.find(address);
    return found == m_addresses.end() ? 0 : found->second.pending.size();
}

uint32_t CQVLoginThrottle::TKey::Pace() const
{
    if (failures < kFreeFailures)
        return 0;
    return std::min(kFirstDelayMs << (failures - kFreeFailures), kMostDelayMs);
}

int64_t CQVLoginThrottle::TKey::LastAnswer() const
{
    return pending.empty() ? lastAnswered : std::max(lastAnswered, std::ranges::max(pending));
}

void CQVLoginThrottle::TKey::Settle(int64_t now)
{
    std::erase_if(pending, [&](int64_t tick) {
        if (tick > now)
            return false;
        lastAnswered = std::max(lastAnswered, tick);
        return true;
    });
}

// Only time without an attempt eases the pace, one step a spell, so that waiting for answers earns a guesser nothing. While an
// answer is still to come, there is no quiet.
void CQVLoginThrottle::TKey::Calm(int64_t now)
{
    Settle(now);
    while (pending.empty() && failures > 0 && now - lastAnswered >= kQuietSpellMs)
    {
        lastAnswered += kQuietSpellMs;
        --failures;
    }
    if (failures < kFreeFailures)
        inEpisode = false;
}

// The answers of a key under a delay go out one at a time, each a delay after the one before.
int64_t CQVLoginThrottle::TKey::Turn(int64_t now) const
{
    const uint32_t pace = Pace();
    return pace == 0 ? now : std::max(now, LastAnswer()) + pace;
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
        keys, {}, [](const auto& entry) { return std::pair(entry.second.failures, entry.second.LastAnswer()); });
    keys.erase(weakest);
}

auto CQVLoginThrottle::Take(std::string_view protocol, std::string_view address, std::string_view user, bool succeeded) -> TTurn
{
    const int64_t now = platform::TickMs();
    bool episodeStarts = false;
    int64_t answer = now;
    JournalHook journal;
    {
        const std::lock_guard lock(m_mutex);
        TKey& fromAddress = Find(m_addresses, address, now);
        if (succeeded && fromAddress.Pace() == 0)
            return {};
        TKey& forUser = Find(m_users, user, now);
        answer = std::max(fromAddress.Turn(now), forUser.Turn(now));
        // A right password takes no turn from the others: once answered, it tells no more than any answer would.
        for (TKey* key : {&fromAddress, &forUser})
        {
            if (succeeded)
                break;
            if (answer > now)
                key->pending.push_back(answer);
            else
                key->lastAnswered = std::max(key->lastAnswered, answer);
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
    return {.delayMs = static_cast<uint32_t>(answer - now),
            .address = std::string(address),
            .user = std::string(user),
            .tick = answer};
}

void CQVLoginThrottle::GiveBack(const TTurn& turn)
{
    if (turn.delayMs == 0)
        return;
    const int64_t now = platform::TickMs();
    const std::lock_guard lock(m_mutex);
    for (auto [keys, name] :
         {std::pair(&m_addresses, std::string_view(turn.address)), std::pair(&m_users, std::string_view(turn.user))})
    {
        const auto found = keys->find(name);
        if (found == keys->end())
            continue;
        TKey& key = found->second;
        key.Settle(now);
        if (const auto place = std::ranges::find(key.pending, turn.tick); place != key.pending.end())
            key.pending.erase(place);
    }
}
