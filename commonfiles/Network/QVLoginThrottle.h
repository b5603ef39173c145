// The one rule for wrong passwords, on every login path of every protocol. Each peer address and each user name has one budget,
// shared by all its connections and all protocols. Only a refused password (or an unknown user name) spends it; a login whose
// password is right but whose rights fall short is no guess.
//
// After kFreeFailures failures, the key's answers go out one at a time, kFirstDelayMs apart at first, and twice as far apart
// with each further failure, up to kMostDelayMs. However many connections a guesser opens, it gets one answer a step. The pace
// comes down one step after each quiet spell of kQuietSpellMs (no attempt, measured from the key's last answer), as long as
// the longest delay: a spell as short as the first delays would let a guesser that pauses a second or two after each delayed
// answer stay at the bottom of the scale and get some thirty answers a minute. So no way of guessing, however patient or
// however many its connections, gets more than about one answer in kQuietSpellMs beyond the first ten.
//
// A right password from an address under a delay is answered when a wrong one would be, so that the answer's time tells
// nothing, but it takes no turn from the others; a right password from an address without a delay is accepted at once,
// whatever its user name's budget. A login whose peer has gone before its answer gives its turn back, so that the logins of
// connections that were closed hold up nobody; it still counts as a failure. No account is ever locked, which would let anybody
// lock a user out. Each episode of a key (from its first delay until the pace has come all the way down) is one warning in the
// diagnostic log and one call of the journal hook, with the address and the user name.
//
// One object for the process: LoginThrottle(). Any thread; one lock, a leaf, never held while the journal hook runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class CQVLoginThrottle
{
public:
    static constexpr uint32_t kFreeFailures = 5;
    static constexpr uint32_t kFirstDelayMs = 1000;
    static constexpr uint32_t kMostDelayMs = 30 * 1000;
    static constexpr int64_t kQuietSpellMs = kMostDelayMs; // the quiet that forgets one failure
    static constexpr size_t kMostKeys = 4096; // beyond, the keys with the fewest failures, then the oldest, are forgotten

    // protocol, address, user name
    using JournalHook = std::function<void(std::string_view, std::string_view, std::string_view)>;

    // Set once by the application, before the listeners start.
    void SetJournalHook(JournalHook hook);

    // The place of one login's answer among those of its keys.
    struct TTurn
    {
        uint32_t delayMs = 0; // how long the answer must wait, in milliseconds of the platform's clock
        std::string address;
        std::string user;
        int64_t tick = 0; // when it is due
    };

    // Counts the outcome of one login and answers how long its answer must wait. A right password is `succeeded`, whether or
    // not the user's rights then allow what was asked.
    [[nodiscard]] TTurn Take(std::string_view protocol, std::string_view address, std::string_view user, bool succeeded);
    [[nodiscard]] uint32_t Record(std::string_view protocol, std::string_view address, std::string_view user, bool succeeded)
    {
        return Take(protocol, address, user, succeeded).delayMs;
    }

    // For a login whose answer has not gone out, because its peer has gone: the answers after it need not wait for it. A
    // session waits for its turn with CQVSocket::WaitForLoginTurn, which gives it back so.
    void GiveBack(const TTurn& turn);

    // Forgets every failure; for tests.
    void Clear();
    // How many answers are still to come for one address, given back ones aside; for tests.
    size_t CountPending(std::string_view address) const;

private:
    struct TKey
    {
        uint32_t failures = 0;
        int64_t lastAnswered = 0;     // tick of the key's last answer that has gone out
        std::vector<int64_t> pending; // the ticks of its answers still to come
        bool inEpisode = false;

        uint32_t Pace() const;
        int64_t LastAnswer() const; // which may be still to come
        void Settle(int64_t now);
        void Calm(int64_t now);
        int64_t Turn(int64_t now) const;
    };
    using Keys = std::map<std::string, TKey, std::less<>>;

    static TKey& Find(Keys& keys, std::string_view name, int64_t now);
    static void Forget(Keys& keys, int64_t now);

    mutable std::mutex m_mutex;
    Keys m_addresses;
    Keys m_users;
    JournalHook m_journal;
};

CQVLoginThrottle& LoginThrottle();
