/*
 * Gives the pages the application as its own class, and one way to refuse a value.
 */
#include "Pages/QVMyPropertyPage.h"

#include "App/QVMyApp.h"
#include "Toolkit/Prompts.h"

CQVMyApp& CQVMyPropertyPage::GetApplication()
{
    return dynamic_cast<CQVMyApp&>(*GetApp());
}

bool CQVMyPropertyPage::Refuse(std::string_view message, QWidget* focus)
{
    ShowMessage(this, message);
    if (focus)
        focus->setFocus();
    return false;
}
