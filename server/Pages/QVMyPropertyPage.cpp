#include "Pages/QVMyPropertyPage.h"

#include "App/QVMyApp.h"

CQVMyApp& CQVMyPropertyPage::GetApplication()
{
    return dynamic_cast<CQVMyApp&>(*GetApp());
}
