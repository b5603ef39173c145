// An array of pointers to items, without a lock. Entries may be null. PointerSequence.h tells who owns the items.
// For plain values use std::vector. Its owner keeps it to one thread at a time, or guards it with a lock of its own.
#pragma once

#include "System/Containers/PointerSequence.h"

#include <vector>

template <class T, class Pointer = std::unique_ptr<T>>
class CQVVector : public PointerSequence<T, std::vector<Pointer>>
{
public:
    // New entries are null; without `keep`, all are.
    void SetSize(int size, bool keep = true)
    {
        if (size == this->GetSize())
            return;
        if (!keep)
            DeleteAll();
        this->m_items.resize(std::max(size, 0));
    }

    T* Add(Pointer item) { return std::to_address(this->m_items.emplace_back(std::move(item))); }

    template <class... Arguments>
    T* AddNew(Arguments&&... arguments)
    {
        return Add(std::make_unique<T>(std::forward<Arguments>(arguments)...));
    }

    // An index outside 0..GetSize() drops the pointer and answers null.
    T* InsertAt(int index, Pointer item)
    {
        if (index < 0 || index > this->GetSize())
            return nullptr;
        return std::to_address(*this->m_items.insert(this->begin() + index, std::move(item)));
    }

    // Hands the item back to the caller; null when it is absent.
    [[nodiscard]] Pointer Remove(const T* item)
    {
        const auto found = this->Locate(item);
        return found == this->end() ? nullptr : this->Extract(found);
    }

    // These drop the pointers, which destroys the items that the vector alone owns.
    bool Delete(const T* item) { return Remove(item) != nullptr; }
    void DeleteAll() { this->DropAll(); }

    std::vector<Pointer> RemoveAll() { return std::exchange(this->m_items, {}); }
};

template <class T>
using CQVSharedVector = CQVVector<T, std::shared_ptr<T>>;
