#include "Pages/ObjectChoice.h"

#include "System/App/QVDico.h"

ObjectChoice::ObjectChoice(CQVComboBox& combo, std::string_view none) : m_combo(&combo), m_none(none)
{
    m_combo->SetTranslateItems(false);
    Clear();
}

void ObjectChoice::Clear()
{
    m_combo->clear();
    m_guids.clear();
    if (!m_none.empty())
        Add(Translate(m_none), {}); // a dashed line stays as it is
}

void ObjectChoice::Add(std::string_view name, CQVGUID guid)
{
    m_combo->AddItem(name, std::ssize(m_guids));
    m_guids.push_back(guid);
}

bool ObjectChoice::Select(CQVGUID guid)
{
    const bool withNone = !m_none.empty();
    for (int item = 0; item < m_combo->count(); ++item)
    {
        if (m_guids[static_cast<size_t>(m_combo->itemData(item).toLongLong())] == guid && (withNone || !guid.IsNull()))
        {
            m_combo->setCurrentIndex(item);
            return true;
        }
    }
    m_combo->setCurrentIndex(withNone ? 0 : -1);
    return false;
}

CQVGUID ObjectChoice::GetSelected() const
{
    const int64_t value = m_combo->GetValue(-1);
    return value >= 0 && value < std::ssize(m_guids) ? m_guids[static_cast<size_t>(value)] : CQVGUID{};
}
