// The pages of a weekly calendar and of a contact of the address book. The calendar is painted on a copy, which Store puts into
// the live one; the contact page writes the live contact. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVCalendar;
class CQVContact;
class CQVListCalendar;
class CQVListContact;
class CQVMultiLineEdit;
class CQVStaticCalendar;

class CQVPropPageCalendar final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageCalendar(CQVListCalendar& calendars);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    CQVListCalendar& m_calendars;
    CQVCalendar* m_calendar = nullptr;
    CQVEdit* m_name;
    CQVComboBox* m_display;
    CQVStaticCalendar* m_week;
};

class CQVPropPageContact final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageContact(CQVListContact& contacts);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    void ShowName();

    CQVListContact& m_contacts;
    CQVContact* m_contact = nullptr;
    CQVEdit* m_name;
    CQVEdit* m_firstName;
    CQVEdit* m_phone;
    CQVEdit* m_mail;
    CQVMultiLineEdit* m_description;
};
