// A drop-down list of objects by name, led by "------------" for none. It keeps their GUIDs, not the objects, so that a refresh
// of the model between two uses does no harm: the caller looks the chosen one up again. GUI thread only.
#pragma once

#include "System/QVGUID.h"
#include "Toolkit/QVControls.h"

#include <vector>

class ObjectChoice
{
public:
    static constexpr std::string_view kNone = "------------";

    explicit ObjectChoice(CQVComboBox& combo, bool withNone = true);

    void Clear(); // and puts "------------" back
    void Add(std::string_view name, CQVGUID guid);
    template <typename Range>
    void Fill(const Range& objects)
    {
        Clear();
        for (const auto& object : objects)
            Add(object->GetName(), object->GetGUID());
    }

    bool Select(CQVGUID guid); // "------------", or nothing without it, when no item has that GUID
    bool HasSelection() const { return m_combo.currentIndex() >= 0; }
    CQVGUID GetSelected() const; // null for "------------" and for no selection

private:
    CQVComboBox& m_combo;
    bool m_withNone;
    std::vector<CQVGUID> m_guids; // by the items' values
};
