#include "Pages/Communication/EndpointFields.h"

#include "Pages/PortValidator.h"
#include "Pages/TextRules.h"

EndpointFields::EndpointFields(Form& group, TAction onNameEdited)
{
    m_name = group.AddEdit("name", "Nom :", std::move(onNameEdited));
    m_address = group.AddEdit("address", "Adresse :");
    m_port = group.AddNumber("port", "Port :");
    m_port->setValidator(MakeChild<PortValidator>(m_port));
}

void EndpointFields::AddLogin(Form& group)
{
    m_user = group.AddEdit("user", "Utilisateur :");
    m_password = group.AddPassword("password", "Mot de passe :");
}

void EndpointFields::EnableLogin(bool enabled)
{
    EnableField(m_user, enabled);
    EnableField(m_password, enabled);
}

std::string_view EndpointFields::FindRefusal() const
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return refusal;
    if (m_address->text().isEmpty() && !IsUnsetAddress(m_storedAddress))
        return "L'adresse ne doit pas être vide.";
    if (m_port->text().isEmpty())
        return "Le port ne doit pas être vide.";
    return {};
}

bool EndpointFields::AreWindows1252(std::initializer_list<const QWidget*> others) const
{
    return ::AreWindows1252({m_address, m_user, m_password}) && ::AreWindows1252(others);
}
