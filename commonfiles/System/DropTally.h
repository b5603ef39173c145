// What was dropped, by kind, with how many of each: the kinds in the order of their first drop, the first kMaxNamed of them by
// name, and a count that covers the rest. A value with no thread of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class DropTally
{
public:
    static constexpr size_t kMaxNamed = 10;

    void Note(std::string_view kind, size_t count = 1);
    void Clear() { *this = {}; }

    size_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // As "'Intrusion' (88), 'Door' (1)", with a mark at the end when some were left unnamed.
    std::string List(std::string_view quote) const;

private:
    struct TKind
    {
        std::string name;
        size_t count = 0;
    };

    size_t m_count = 0;
    std::vector<TKind> m_kinds;
};
