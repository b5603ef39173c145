#include "Wizard/QVPropPageNetworkPeriph.h"

#include "Pages/Devices/DeviceFields.h"
#include "Toolkit/Prompts.h"
#include "Wizard/QVDialWizard.h"

#include <QButtonGroup>

namespace
{

// Translated on display.
constexpr const char* kUnreachableStart = "L'adresse n'est pas accessible !\nUne valeur par défaut va être définie.";

constexpr int kIndent = 20; // the fields of a mode stand under its button

constexpr size_t kShortestStrongPassword = 8;
constexpr size_t kLongestRun = 3;

bool HasRun(std::string_view password, int step)
{
    size_t run = 1;
    for (size_t index = 1; index < password.size(); ++index)
    {
        const int difference = static_cast<unsigned char>(password[index]) - static_cast<unsigned char>(password[index - 1]);
        run = difference == step ? run + 1 : 1;
        if (run > kLongestRun)
            return true;
    }
    return false;
}

bool MixesClassesOfLetters(std::string_view password)
{
    const auto has = [password](char first, char last) {
        return std::ranges::any_of(password, [=](char c) { return c >= first && c <= last; });
    };
    return has('a', 'z') && has('A', 'Z') && has('0', '9');
}

// What some vendors' cameras refuse as a new password. Counts are of bytes, letters are ASCII only.
struct TPasswordRule
{
    bool (*isBroken)(std::string_view password);
    const char* message;
};

// Translated on display.
constexpr std::array kStrongPasswordRules{
    TPasswordRule{[](std::string_view password) { return password.size() < kShortestStrongPassword; },
                  "Le mot de passe doit contenir au moins 8 caractères !"},
    TPasswordRule{[](std::string_view password) { return !MixesClassesOfLetters(password); },
                  "Le mot de passe doit contenir des minuscules, des majuscules et des chiffres !"},
    TPasswordRule{[](std::string_view password) { return HasRun(password, 0); },
                  "Le mot de passe ne doit pas contenir plus de trois caractères consécutifs identiques !"},
    TPasswordRule{[](std::string_view password) { return HasRun(password, 1); },
                  "Le mot de passe ne doit pas contenir plus de trois caractères consécutifs se succédant !"},
};

} // namespace

CQVPropPageNetworkPeriph::CQVPropPageNetworkPeriph()
{
    Form form(this);
    m_factory =
        form.AddRadio("factoryMode", "Les périphériques ne sont pas configurés (mode usine)", [this] { UpdateControls(); });
    Form factory = form.AddColumn();
    factory.GetWidget()->setContentsMargins(kIndent, 0, 0, 0);
    m_startAddress = AddAddressField(factory, "startAddress", "Définir l'adresse IP de début :", kHostFirstByte);
    m_newUser = factory.AddEdit("newUser", "Nom d'utilisateur :");
    m_newUser->setPlaceholderText(ToQString("celui du fabricant")); // translated on display
    m_newPassword = factory.AddPassword("newPassword", "Définir un mot de passe :");
    m_newConfirmation = factory.AddPassword("newConfirmation", "Confirmation :");
    m_configured = form.AddRadio("configuredMode", "Les périphériques sont déjà configurés", [this] { UpdateControls(); });
    Form configured = form.AddColumn();
    configured.GetWidget()->setContentsMargins(kIndent, 0, 0, 0);
    m_user = configured.AddEdit("user", "Nom d'utilisateur :");
    m_password = configured.AddPassword("password", "Saisir un mot de passe :");
    m_confirmation = configured.AddPassword("confirmation", "Confirmation :");
    // This login goes to the devices that the search found; one that the operator added by hand was given its own.
    configured.AddNote("Ces identifiants servent aux périphériques détectés : ceux ajoutés à la main gardent les leurs.",
                       "configuredNote");
    form.AddStretch();

    m_modes = MakeChild<QButtonGroup>(this);
    m_modes->addButton(m_factory);
    m_modes->addButton(m_configured);
    QWidget* previous = m_factory;
    for (QWidget* next : std::initializer_list<QWidget*>{m_startAddress, m_newUser, m_newPassword, m_newConfirmation,
                                                         m_configured, m_user, m_password, m_confirmation})
        setTabOrder(std::exchange(previous, next), next);
    ClearMode();
}

void CQVPropPageNetworkPeriph::ClearMode()
{
    m_modes->setExclusive(false);
    m_factory->setChecked(false);
    m_configured->setChecked(false);
    m_modes->setExclusive(true);
}

CQVIPAddress CQVPropPageNetworkPeriph::GetDefaultAddress() const
{
    const CQVNetworkAdapter* first = GetData().Adapters.GetAt(0);
    if (!first)
        return {};
    CQVIPAddress address = first->GetAddress();
    address.Increment();
    return address;
}

void CQVPropPageNetworkPeriph::Fill()
{
    const TWizardData& data = GetData();
    CQVIPAddress start = data.StartAddress;
    if (start.IsEmpty() || !IsAddressInLocalSubnet(data.Adapters, start))
        start = GetDefaultAddress();
    m_startAddress->SetText(start.ToString());
    for (CQVEdit* field : {m_newPassword, m_newConfirmation, m_password, m_confirmation})
        field->SetText(data.DevicePassword);
    for (CQVEdit* field : {m_newUser, m_user})
        field->SetText(data.DeviceUser);
    UpdateControls();
}

const char* CQVPropPageNetworkPeriph::FindRefusal(bool factory, std::string_view password, std::string_view confirmation,
                                                  uint32_t address) const
{
    const TWizardData& data = GetData();
    if (!m_factory->isChecked() && !m_configured->isChecked())
        return "Vous devez choisir le mode de configuration des périphériques !";
    // A device may be in use without a password; one in factory mode gets one.
    if (factory && password.empty())
        return "Le mot de passe ne doit pas être vide !";
    if (password != confirmation)
        return "La confirmation du mot de passe est invalide !";
    if (!factory)
        return nullptr;
    if (!data.Adapters.IsEmpty() && !IsAddressInLocalSubnet(data.Adapters, CQVIPAddress(address)))
        return kUnreachableStart;
    const bool strongPasswords =
        std::ranges::any_of(data.FoundDevices, [](const auto& found) { return found.record->BrandIndex == BrandIndex::Samsung; });
    if (!strongPasswords)
        return nullptr;
    for (const TPasswordRule& rule : kStrongPasswordRules)
    {
        if (rule.isBroken(password))
            return rule.message;
    }
    return nullptr;
}

bool CQVPropPageNetworkPeriph::Store()
{
    const bool factory = m_factory->isChecked();
    const uint32_t address = ReadAddressField(*m_startAddress);
    const std::string user = (factory ? m_newUser : m_user)->GetText();
    const std::string password = (factory ? m_newPassword : m_password)->GetText();
    const std::string confirmation = (factory ? m_newConfirmation : m_confirmation)->GetText();
    if (const char* refusal = FindRefusal(factory, password, confirmation, address))
    {
        ShowMessage(this, refusal);
        if (refusal == kUnreachableStart)
            m_startAddress->SetText(GetDefaultAddress().ToString());
        return false;
    }
    TWizardData& data = GetData();
    data.DefineAddress = factory;
    data.StartAddress = CQVIPAddress(address);
    data.DefinePassword = factory;
    data.DeviceUser = user;
    data.DevicePassword = password;
    return true;
}

void CQVPropPageNetworkPeriph::UpdateControls()
{
    const bool factory = m_factory->isChecked();
    const bool configured = m_configured->isChecked();
    for (CQVEdit* field : {m_startAddress, m_newUser, m_newPassword, m_newConfirmation})
        EnableField(field, factory);
    for (CQVEdit* field : {m_user, m_password, m_confirmation})
        EnableField(field, configured);
    GetWizard().EnableButtons(true, factory || configured, true);
}
