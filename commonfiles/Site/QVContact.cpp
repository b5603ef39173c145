#include "Site/QVContact.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

CQVGUID CQVContact::RenewGUID()
{
    SetGUID(NewGUID());
    return GetGUID();
}

std::string CQVContact::GetDisplayName() const
{
    return m_firstName + (m_firstName.empty() || GetName().empty() ? "" : " ") + GetName();
}

void CQVContact::SaveTVX(CQVTVX& tree) const
{
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName(), kScrambled);
    tree.AddString("FIRSTNAME", m_firstName, kScrambled);
    tree.AddString("MAIL", m_mail, kScrambled);
    tree.AddString("PHONE", m_phone, kScrambled);
    tree.AddString("DESCRIPTION", m_description, kScrambled);
}

void CQVContact::LoadTVX(CQVTVX& tree)
{
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    SetName(tree.GetStringOr("NAME", GetName(), kScrambled));
    tree.GetString("FIRSTNAME", m_firstName, kScrambled);
    tree.GetString("MAIL", m_mail, kScrambled);
    tree.GetString("PHONE", m_phone, kScrambled);
    tree.GetString("DESCRIPTION", m_description, kScrambled);
}

void CQVContact::SaveXML(CQVConfigFile& file) const
{
    file.AddGUID("identifier", GetGUID());
    file.AddString("name", GetName());
    file.AddString("firstname", m_firstName);
    file.AddString("mail", m_mail);
    file.AddString("phone", m_phone);
    file.AddString("description", m_description);
}

CQVContact* CQVListContact::FindByGUID(CQVGUID guid) const
{
    return FindIf([guid](const CQVContact& contact) { return contact.GetGUID() == guid; });
}

void CQVListContact::SaveTVX(CQVTVX& tree) const
{
    const auto contacts = tree.ReplaceBranch("CONTACT");
    for (const auto& contact : *this)
    {
        const auto branch = tree.WriteBranch("CONTACT");
        contact->SaveTVX(tree);
    }
}

void CQVListContact::LoadTVX(CQVTVX& tree)
{
    DeleteAll();
    if (const auto contacts = tree.ReadBranch("CONTACT"))
        tree.ForEachBranch("CONTACT", [&] { AddNew()->LoadTVX(tree); });
}

void CQVListContact::SaveXML(CQVConfigFile& file) const
{
    const auto contacts = file.WriteNode("contacts");
    for (const auto& contact : *this)
    {
        const auto node = file.WriteNode("contact");
        contact->SaveXML(file);
    }
}
