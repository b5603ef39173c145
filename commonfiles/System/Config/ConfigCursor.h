// What the two configuration trees (CQVTVX, CQVConfigFile) share: the node, the cursor with its scoped guard, and the kinds of
// variable that a number can be saved from and loaded into. No locks: one thread uses a tree at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// bool, enums and integers. Wider ones would lose bits without a word, so they must be cast.
template <typename T>
concept ConfigInteger = (std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) <= 4;

// Whether a text is stored in plain sight.
inline constexpr bool kScrambled = true;
inline constexpr bool kPlain = false;

template <typename Value>
struct TConfigNode : std::enable_shared_from_this<TConfigNode<Value>>
{
    std::string name;
    Value value{};
    TConfigNode* parent = nullptr;
    std::vector<std::shared_ptr<TConfigNode>> children; // the only owner; shared so that a guard can tell when one is deleted
    size_t nextChild = 0;                               // where a "next" search goes on
    std::string sought;                                 // the name of the latest search

    // Names, values and children alike, in the same order; where a cursor stands does not count.
    bool HasSameContents(const TConfigNode& other) const
    {
        return name == other.name && value == other.value &&
               std::ranges::equal(children, other.children,
                                  [](const auto& mine, const auto& theirs) { return mine->HasSameContents(*theirs); });
    }

    TConfigNode& AddChild(std::string_view childName, Value childValue = {})
    {
        TConfigNode& child = *children.emplace_back(std::make_shared<TConfigNode>());
        child.name = childName;
        child.value = std::move(childValue);
        child.parent = this;
        return child;
    }

    template <typename Predicate>
    TConfigNode* FindNextChild(Predicate matches)
    {
        while (nextChild < children.size())
        {
            if (TConfigNode& child = *children[nextChild++]; matches(child))
                return &child;
        }
        return nullptr;
    }
};

// Puts a cursor back where it stood when the guard was made, wherever it has gone since; if that node has been deleted, the
// cursor stays where it is. It tests as true when the branch it was made for could be entered. It must not outlive its tree.
template <typename Node>
class [[nodiscard]] CQVCursorGuard
{
public:
    template <typename Enter>
    CQVCursorGuard(Node*& cursor, Enter enter) : m_cursor(cursor), m_origin(cursor->weak_from_this()), m_entered(enter())
    {
    }
    ~CQVCursorGuard()
    {
        if (const auto origin = m_origin.lock())
            m_cursor = origin.get();
    }
    CQVCursorGuard(const CQVCursorGuard&) = delete;
    CQVCursorGuard& operator=(const CQVCursorGuard&) = delete;

    explicit operator bool() const { return m_entered; }

private:
    Node*& m_cursor;
    std::weak_ptr<Node> m_origin;
    bool m_entered;
};

// Stays put, and answers false, for a null target.
template <typename Node>
bool MoveCursor(Node*& cursor, Node* target)
{
    if (target)
        cursor = target;
    return target != nullptr;
}

// Calls `visit` with the cursor on each matching child of the node under it, and brings the cursor back.
template <typename Node, typename Predicate, typename Visit>
void VisitChildren(Node*& cursor, Predicate matches, Visit visit)
{
    const std::shared_ptr<Node> parent = cursor->shared_from_this();
    for (size_t i = 0; i < parent->children.size(); ++i)
    {
        if (Node* child = parent->children[i].get(); matches(*child))
        {
            const CQVCursorGuard<Node> guard(cursor, [&] { return MoveCursor(cursor, child); });
            visit();
        }
    }
}

// The values that `next` gives until it gives none.
template <typename Next>
auto CollectValues(Next next)
{
    std::vector<typename std::invoke_result_t<Next>::value_type> values;
    while (auto value = next())
        values.push_back(std::move(*value));
    return values;
}

// Sets `variable` when there is a value; answers whether there was.
template <typename Optional, typename T>
bool AssignIfPresent(Optional&& value, T& variable)
{
    if (value)
        variable = static_cast<T>(*std::forward<Optional>(value));
    return value.has_value();
}

template <typename Optional, typename T>
bool AssignIfPresent(Optional&& value, std::atomic<T>& variable)
{
    if (value)
        variable = static_cast<T>(*value);
    return value.has_value();
}

template <typename T>
inline constexpr bool kIsConfigVariable = ConfigInteger<T>;
template <typename T>
inline constexpr bool kIsConfigVariable<std::atomic<T>> = ConfigInteger<T>;

// A ConfigInteger, or a std::atomic of one.
template <typename T>
concept ConfigVariable = kIsConfigVariable<T>;

// The low bits of a ConfigVariable.
template <typename Stored, ConfigInteger T>
constexpr Stored ToStored(T value)
{
    return static_cast<Stored>(value);
}

template <typename Stored, ConfigInteger T>
Stored ToStored(const std::atomic<T>& value)
{
    return static_cast<Stored>(value.load());
}
