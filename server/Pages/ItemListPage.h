// The base of the pages of list nodes: a line says what the list holds, and Add appends an item that bears a default name in
// the current language. Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "System/QVObject.h"
#include "Toolkit/Form.h"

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
    ItemListPage(std::string_view frenchName, std::string_view frenchDescription)
        : CQVMyPropertyPage(kListPage), m_frenchName(frenchName)
    {
        Form(this).AddNote(frenchDescription, "description");
    }

    virtual CQVObject& AppendItem() = 0; // owned by its list

private:
    std::string m_frenchName;
};
