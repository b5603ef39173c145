// The fields that the device pages and their dialogs have in common. GUI thread only.
#pragma once

#include "Periphs/Discovery/QVPeriphInstaller.h"
#include "Toolkit/Form.h"

CQVEdit* AddPortField(Form& form, Form::Text name, TAction onEdited = {}); // takes 0 to 65535 only
uint16_t ReadPortField(const CQVEdit& field);

// Four decimal numbers up to 255, whatever their leading zeros.
std::optional<uint32_t> ParseDottedAddress(std::string_view text);
std::string FormatDottedAddress(uint32_t address);

// The range of the first of the four numbers: a host or gateway starts with 1 to 223, a mask with anything.
struct TFirstByteRange
{
    uint8_t lowest = 0;
    uint8_t highest = UINT8_MAX;
};
inline constexpr TFirstByteRange kHostFirstByte{1, 223};

// An IPv4 address typed as four numbers, empty at first. What cannot become an address cannot be typed.
CQVEdit* AddAddressField(Form& form, Form::Text name, Form::Text label, TFirstByteRange firstByte = {});
uint32_t ReadAddressField(const CQVEdit& field); // 0 for a text that is not an address within its range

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
    void Write(const std::string& user, const std::string& password); // and no factory login

private:
    void OnDefaultAuthentication();

    QCheckBox* m_useDefaults = nullptr;
    CQVEdit* m_user = nullptr;
    CQVEdit* m_password = nullptr;
};

void EnableLoginFields(CQVEdit* user, CQVEdit* password, bool enabled); // disabling empties them

// Opens a found device's web page in the desktop's browser: at its address, or at its link-local one when only that answers.
void OpenDeviceHomePage(QWidget* parent, const CQVPeriphInstaller::TPeriph& record);
