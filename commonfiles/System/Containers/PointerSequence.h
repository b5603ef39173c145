// What CQVList and CQVVector share: a sequence of pointers to items, where the pointer type says who owns them.
//
//     std::unique_ptr<T>  (the default) the container owns its items
//     std::shared_ptr<T>  an item lives on for a thread that still uses it after it was taken out
//     T*                  somebody else owns them
//
// Items are named by plain pointers, and a range `for` gives the stored pointers. No operation takes a lock.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>

template <class T, class Storage>
class PointerSequence
{
public:
    using Pointer = typename Storage::value_type;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    auto rbegin() const { return m_items.rbegin(); }
    auto rend() const { return m_items.rend(); }

    int GetSize() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    bool Contains(const T* item) const { return IndexOf(item) >= 0; }

    // Null outside the sequence.
    T* GetAt(int index) const { return index >= 0 && index < GetSize() ? std::to_address(*std::next(begin(), index)) : nullptr; }

    // -1 when it is absent.
    int IndexOf(const T* item) const
    {
        const auto found = Locate(item);
        return found == end() ? -1 : static_cast<int>(std::distance(begin(), found));
    }

    // The first item for which `matches(item)` holds, or null.
    template <class Predicate>
    T* FindIf(Predicate matches) const
    {
        const auto found = std::find_if(begin(), end(), [&](const Pointer& item) { return item && matches(*item); });
        return found == end() ? nullptr : std::to_address(*found);
    }

protected:
    using Iterator = typename Storage::const_iterator;

    Iterator Locate(const T* item) const
    {
        return std::find_if(begin(), end(), [item](const Pointer& held) { return std::to_address(held) == item; });
    }

    // The item leaves before it can be destroyed, so its destructor finds the container in order.
    Pointer Extract(Iterator position)
    {
        Pointer item = std::move(*m_items.erase(position, position));
        m_items.erase(position);
        return item;
    }

    void DropAll()
    {
        for (Pointer& item : std::exchange(m_items, {}))
            item = nullptr;
    }

    Storage m_items;
};
