// The base of the pages of list nodes: they show nothing, and add an item that bears a default name in the current language.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "System/QVObject.h"

class ItemListPage : public CQVMyPropertyPage
{
public:
    CQVObject* Add() final
    {
        CQVObject& item = AppendItem();
        item.SetName(Translate(m_frenchName));
        return &item;
    }

protected:
    explicit ItemListPage(std::string_view frenchName) : CQVMyPropertyPage(kListPage), m_frenchName(frenchName) {}

    virtual CQVObject& AppendItem() = 0; // owned by its list

private:
    std::string m_frenchName;
};
