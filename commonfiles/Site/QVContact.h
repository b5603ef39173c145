// The address book: the people whom alerts reach by mail or SMS. The object's name is the family name; no text is checked.
// The application owns the list. No locks: contacts are edited only while the server is stopped, and read by the gates while it
// runs. So any thread may read them.
#pragma once

#include "System/Config/ConfigList.h"
#include "System/Config/SettingsArchive.h"
#include "System/QVObject.h"

class CQVContact : public CQVObject, public SettingsForms<CQVContact>
{
public:
    CQVContact() { RenewGUID(); }

    std::string_view GetClassName() const override { return "CQVContact"; }
    CQVGUID RenewGUID();

    const std::string& GetFirstName() const { return m_firstName; }
    void SetFirstName(std::string_view firstName) { m_firstName = firstName; }
    const std::string& GetMail() const { return m_mail; }
    void SetMail(std::string_view mail) { m_mail = mail; }
    const std::string& GetPhone() const { return m_phone; }
    void SetPhone(std::string_view phone) { m_phone = phone; }
    const std::string& GetDescription() const { return m_description; }
    void SetDescription(std::string_view description) { m_description = description; }
    std::string GetDisplayName() const;

    void Exchange(SettingsArchive& archive);

private:
    std::string m_firstName;
    std::string m_mail;
    std::string m_phone;
    std::string m_description;
};

class CQVListContact : public ConfigList<CQVContact>
{
public:
    CQVListContact() : ConfigList({"CONTACT", "CONTACT", "contacts", "contact"}) {}
};
