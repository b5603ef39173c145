// The wizard's step on how the found devices are reached: in factory mode they get addresses from a start address and a new
// password; already configured, they keep their addresses and the operator gives their login, whose password may be empty.
// Neither mode is chosen at first. Used on the GUI thread alone, like every window.
#pragma once

#include "Wizard/QVWizardPage.h"

class CQVEdit;
class CQVIPAddress;
class QButtonGroup;
class QRadioButton;

class CQVPropPageNetworkPeriph final : public CQVWizardPage
{
public:
    CQVPropPageNetworkPeriph();

    void Fill() override;
    bool Store() override;

    void ClearMode(); // both radio buttons off

private:
    const char* FindRefusal(bool factory, std::string_view password, std::string_view confirmation, uint32_t address) const;
    void UpdateControls();
    CQVIPAddress GetDefaultAddress() const;

    QButtonGroup* m_modes;
    QRadioButton* m_factory;
    QRadioButton* m_configured;
    CQVEdit* m_startAddress;
    CQVEdit* m_newUser;
    CQVEdit* m_newPassword;
    CQVEdit* m_newConfirmation;
    CQVEdit* m_user;
    CQVEdit* m_password;
    CQVEdit* m_confirmation;
};
