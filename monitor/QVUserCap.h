// How many objects of one kind (watchdogs, links) a user other than root may have at once, since each costs the monitor, which
// runs as root, threads, descriptors or room. A refusal is journalled once, until that user is let in again.
// Its owner calls it on one thread only, so it has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace Monitor
{

class CQVDateLog;

class CQVUserCap
{
public:
    CQVUserCap(CQVDateLog& journal, size_t most, std::string_view what) : m_journal(journal), m_most(most), m_what(what) {}

    size_t GetMost() const { return m_most; }

    // Whether `user`, who has `count` already, may have one more.
    [[nodiscard]] bool Admits(uint32_t user, size_t count);

private:
    CQVDateLog& m_journal;
    const size_t m_most;
    const std::string m_what;
    std::set<uint32_t> m_refused; // those whose last request was refused
};

} // namespace Monitor
