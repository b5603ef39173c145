#include "Pages/Devices/DeviceFields.h"

#include "Pages/PortValidator.h"

#include <QRegularExpression>

CQVEdit* AddPortField(Form& form, Form::Text name, TAction onEdited)
{
    CQVEdit* field = form.AddNumber(name, "Port :", {}, std::move(onEdited));
    field->setValidator(MakeChild<PortValidator>(field));
    return field;
}

uint16_t ReadPortField(const CQVEdit& field)
{
    return field.text().toUShort();
}

std::optional<uint32_t> ParseDottedAddress(std::string_view text)
{
    static const QRegularExpression pattern(ToQString(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})\z)"));
    const QRegularExpressionMatch match = pattern.match(ToQString(text));
    if (!match.hasMatch())
        return {};
    uint32_t address = 0;
    for (int field = 1; field <= 4; ++field)
    {
        const uint32_t number = match.captured(field).toUInt();
        if (number > UINT8_MAX)
            return {};
        address = address << 8 | number;
    }
    return address;
}

std::string FormatDottedAddress(uint32_t address)
{
    const auto field = [address](int shift) { return std::to_string(address >> shift & UINT8_MAX); };
    return field(24) + '.' + field(16) + '.' + field(8) + '.' + field(0);
}

void LoginFields::AddTo(Form& form)
{
    m_useDefaults =
        form.AddCheck("defaultLogin", "Utiliser l'authentification par défaut", [this] { OnDefaultAuthentication(); });
    m_user = form.AddEdit("user", "Utilisateur :");
    m_password = form.AddPassword("password", "Mot de passe :");
    m_useDefaults->setChecked(true);
    OnDefaultAuthentication();
}

void LoginFields::OnDefaultAuthentication()
{
    EnableLoginFields(m_user, m_password, !m_useDefaults->isChecked());
}

void EnableLoginFields(CQVEdit* user, CQVEdit* password, bool enabled)
{
    for (CQVEdit* field : {user, password})
    {
        EnableField(field, enabled);
        if (!enabled)
            field->SetText({});
    }
}
