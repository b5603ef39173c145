// A drop-down list of objects by name, led by a none entry ("------------" unless told otherwise). It keeps their GUIDs, not
// the objects, so that a refresh of the model between two uses does no harm: the caller looks the chosen one up again, and an
// object deleted meanwhile reads as none. GUI thread only.
#pragma once

#include "System/QVGUID.h"
#include "Toolkit/QVControls.h"

#include <string>
#include <vector>

class ObjectChoice
{
public:
    static constexpr std::string_view kNone = "------------";
    static constexpr std::string_view kWithoutNone = {};

    ObjectChoice() = default;
    explicit ObjectChoice(CQVComboBox& combo, std::string_view none = kNone); // kWithoutNone: no none entry

    void Clear(); // and puts the none entry back
    void Add(std::string_view name, CQVGUID guid);
    template <typename Range>
    void Fill(const Range& objects)
    {
        Clear();
        for (const auto& object : objects)
            Add(object->GetName(), object->GetGUID());
    }
    template <typename Range>
    void Fill(const Range& objects, CQVGUID selected)
    {
        Fill(objects);
        Select(selected);
        m_combo->FitDropDownWidth();
    }

    bool Select(CQVGUID guid); // the none entry, or nothing without it, when no item has that GUID
    bool HasSelection() const { return m_combo->currentIndex() >= 0; }
    CQVGUID GetSelected() const; // null for none and for no selection

private:
    CQVComboBox* m_combo = nullptr;
    std::string m_none;
    std::vector<CQVGUID> m_guids; // by the items' values
};
