// The one rule for wrong passwords, on every login path of every protocol: after kFreeFailures failures within a minute for
// one user name or from one address, each further failure is answered only after a delay that doubles, from 1 s up to 30 s.
// An address under such a delay waits as long for a right password too, so that the answer's time tells nothing; a right
// password from another address is accepted at once. No account is ever locked, which would let anybody lock a user out.
// Each episode (the first delayed failure of a key, until its failures have aged out) is one warning in the diagnostic log and
// one call of the journal hook, with the address and the user name.
//
// One object for the process: LoginThrottle(). Any thread; one lock, a leaf, never held while the journal hook runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class CQVLoginThrottle
{
public:
    static constexpr size_t kFreeFailures = 5;
    static constexpr int64_t kWindowMs = 60 * 1000;
    static constexpr uint32_t kFirstDelayMs = 1000;
    static constexpr uint32_t kMostDelayMs = 30 * 1000;
    static constexpr size_t kMostKeys = 4096; // beyond, the keys whose last failure is oldest are forgotten

    // protocol, address, user name
    using JournalHook = std::function<void(std::string_view, std::string_view, std::string_view)>;

    // Set once by the application, before the listeners start.
    void SetJournalHook(JournalHook hook);

    // Counts the outcome of one login and answers how long its answer must wait, in milliseconds.
    [[nodiscard]] uint32_t Record(std::string_view protocol, std::string_view address, std::string_view user, bool succeeded);

    // Forgets every failure; for tests.
    void Clear();

private:
    struct TKey
    {
        std::deque<int64_t> failures; // ticks, oldest first, within the window
        bool inEpisode = false;
    };

    static uint32_t DelayFor(size_t failures);
    TKey& Find(std::map<std::string, TKey>& keys, const std::string& name, int64_t now);
    static void Age(TKey& key, int64_t now);
    static void Forget(std::map<std::string, TKey>& keys);

    std::mutex m_mutex;
    std::map<std::string, TKey> m_addresses;
    std::map<std::string, TKey> m_users;
    JournalHook m_journal;
};

CQVLoginThrottle& LoginThrottle();
