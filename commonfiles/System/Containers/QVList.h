// A linked list of pointers to items, never null. PointerSequence.h tells who owns the items.
// It carries a recursive lock that its operations do not take: threads that share a list hold it around what they do. A list
// whose lock nests with others of ours names an OrderedRecursiveMutex of its level as `Section`.
//
//     const auto lock = list.Lock();
//     for (const auto& item : list)
#pragma once

#include "System/Containers/PointerSequence.h"
#include "System/Thread/QVCriticalSection.h"

#include <list>
#include <optional>
#include <vector>

template <class T, class Pointer = std::unique_ptr<T>, class Section = CQVCriticalSection>
class CQVList : public PointerSequence<T, std::list<Pointer>>
{
public:
    // A place in the list, valid until its item leaves. Empty past either end.
    using Position = std::optional<typename std::list<Pointer>::const_iterator>;

    using LockType = std::unique_lock<const Section>;

    [[nodiscard]] LockType Lock() const { return LockType(GetSection()); }
    const Section& GetSection() const { return m_section; }

    // A copy of the pointers, taken under the lock, for a walk that must not hold it. Not for lists of unique_ptr.
    std::vector<Pointer> Snapshot() const
    {
        const auto lock = Lock();
        return {this->begin(), this->end()};
    }

    T* Add(Pointer item) { return item ? std::to_address(this->m_items.emplace_back(std::move(item))) : nullptr; }
    T* AddHead(Pointer item) { return item ? std::to_address(this->m_items.emplace_front(std::move(item))) : nullptr; }

    // These hand the item back to the caller; null when it is absent.
    [[nodiscard]] Pointer Remove(const T* item) { return RemoveAt(FindNode(item)); }

    [[nodiscard]] Pointer RemoveAt(Position position)
    {
        if (position == m_cursor)
            GetNext();
        return position ? this->Extract(*position) : nullptr;
    }

    std::list<Pointer> RemoveAll()
    {
        m_cursor.reset();
        return std::exchange(this->m_items, {});
    }

    // These drop the pointers, which destroys the items that the list alone owns.
    bool Delete(const T* item) { return Remove(item) != nullptr; }

    void DeleteAll()
    {
        m_cursor.reset();
        this->DropAll();
    }

    template <class Predicate>
    void DeleteIf(Predicate matches)
    {
        for (Position next = GetHeadPosition(); next;)
        {
            const Position position = next;
            if (matches(*GetNextAt(next)))
                std::ignore = RemoveAt(position);
        }
    }

    // Both lists then point to the same items.
    void CopyFrom(const CQVList& other)
    {
        if (&other == this)
            return;
        m_cursor.reset();
        this->m_items = other.m_items;
    }

    // Exchanges the places of two items; their positions follow them.
    void Swap(Position first, Position second)
    {
        if (!first || !second || first == second)
            return;
        const auto marker = this->m_items.insert(*first, nullptr);
        this->m_items.splice(*second, this->m_items, *first);
        this->m_items.splice(marker, this->m_items, *second);
        this->m_items.erase(marker);
    }

    Position FindNode(const T* item) const { return PositionOf(this->Locate(item)); }
    Position GetHeadPosition() const { return PositionOf(this->begin()); }
    Position GetTailPosition() const { return PositionBefore(this->end()); }

    // These return the item at `position`, or null, and move the position on.
    T* GetNextAt(Position& position) const
    {
        return position ? std::to_address(**std::exchange(position, PositionOf(std::next(*position)))) : nullptr;
    }

    T* GetPrevAt(Position& position) const
    {
        return position ? std::to_address(**std::exchange(position, PositionBefore(*position))) : nullptr;
    }

    // A walk with the list's own cursor, which survives removals.
    T* GetFirst()
    {
        m_cursor = GetHeadPosition();
        return GetNext();
    }

    T* GetNext() { return GetNextAt(m_cursor); }

private:
    using Iterator = typename Position::value_type;

    Position PositionOf(Iterator at) const { return at == this->end() ? Position() : at; }
    Position PositionBefore(Iterator at) const { return at == this->begin() ? Position() : std::prev(at); }

    Section m_section;
    Position m_cursor;
};

template <class T, class Section = CQVCriticalSection>
using CQVSharedList = CQVList<T, std::shared_ptr<T>, Section>;
