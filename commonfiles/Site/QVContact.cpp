/*
 * Builds a contact's display name and exchanges its fields with the settings, each scrambled in
 * the tree form.
 */
#include "Site/QVContact.h"

CQVGUID CQVContact::RenewGUID()
{
    SetGUID(NewGUID());
    return GetGUID();
}

std::string CQVContact::GetDisplayName() const
{
    // The space appears only when both names are present, so a lone name has no stray blank.
    return m_firstName + (m_firstName.empty() || GetName().empty() ? "" : " ") + GetName();
}

void CQVContact::Exchange(SettingsArchive& archive)
{
    using enum SettingsArchive::Scrambling;
    archive.Identity(*this, InTree);
    archive.Value({"FIRSTNAME", "firstname"}, m_firstName, InTree);
    archive.Value({"MAIL", "mail"}, m_mail, InTree);
    archive.Value({"PHONE", "phone"}, m_phone, InTree);
    archive.Value({"DESCRIPTION", "description"}, m_description, InTree);
}
