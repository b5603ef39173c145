// The pages of the list nodes of gates, alerts, virtual points, calendars, contacts, notifications and tills, and of the nodes
// that gather such lists. Each says what it holds; a list adds one item with a default name, and the item's own page does the
// rest. GUI thread only.
#pragma once

#include "Pages/ItemListPage.h"
#include "Pages/PageTable.h"

#include <functional>

class CQVAutomate;
class CQVComboBox;

// One list page: where its item goes, bound at its making to the list that takes it.
class ItemListPageOf final : public ItemListPage
{
public:
    using TAppend = CQVObject& (*)(CQVMyApp& app);
    using TAppendTo = std::function<CQVObject&()>;

    ItemListPageOf(std::string_view frenchName, std::string_view frenchDescription, TAppendTo append)
        : ItemListPage(frenchName, frenchDescription), m_append(std::move(append))
    {
    }

private:
    CQVObject& AppendItem() override { return m_append(); }

    TAppendTo m_append;
};

// The page of "Portes logiques": the type of the next gate.
class CQVPropPageListPorteBasic final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageListPorteBasic(CQVAutomate& automaton);

    void SetObject(const CQVTreeObject& node) override;
    CQVObject* Add() override;

private:
    CQVAutomate& m_automaton;
    CQVComboBox* m_types;
};

// The factory of the page of such a list or gathering node, or null.
TPageFactory FindListPageFactory(const CQVTreeObject& node);
