// The fields that the device pages and their dialogs have in common. GUI thread only.
#pragma once

#include "Toolkit/Form.h"

CQVEdit* AddPortField(Form& form, Form::Text name, TAction onEdited = {}); // takes 0 to 65535 only
uint16_t ReadPortField(const CQVEdit& field);

// Four decimal numbers up to 255, whatever their leading zeros.
std::optional<uint32_t> ParseDottedAddress(std::string_view text);
std::string FormatDottedAddress(uint32_t address);

// How the devices that are being added are logged in to.
struct TInstallLogin
{
    bool useDefaults = true; // the vendor's factory login
    std::string user = {};
    std::string password = {};

    bool IsUsable() const { return useDefaults || !user.empty() || !password.empty(); }
};

class LoginFields
{
public:
    void AddTo(Form& form); // the object must stay where it is from then on
    TInstallLogin Read() const { return {m_useDefaults->isChecked(), m_user->GetText(), m_password->GetText()}; }

private:
    void OnDefaultAuthentication();

    QCheckBox* m_useDefaults = nullptr;
    CQVEdit* m_user = nullptr;
    CQVEdit* m_password = nullptr;
};

void EnableLoginFields(CQVEdit* user, CQVEdit* password, bool enabled); // disabling empties them
