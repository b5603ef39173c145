// The dialog in which the operator picks a model and says how many devices to make, and where they are. It creates nothing.
// Where it is asked, a camera whose stream the operator names also takes that stream: its path, or its whole address, which then
// gives the address, the port and the login. Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/Devices/QVDialInstall.h"
#include "Pages/Devices/QVPeriphView.h"

class CQVDialPeriphChooseType final : public CQVDialog
{
public:
    // For the replacement of a device, only the models of its category are offered and the other fields are disabled.
    explicit CQVDialPeriphChooseType(QWidget* parent, std::optional<DeviceCategory> replaced = {}, bool withStream = false);

    TInstallOrder GetOrder() const; // once accepted

private:
    PeriphType GetChosenType() const;
    void OnOK();
    void OnTypeChosen();
    void TakeStreamAddress(); // of a whole address typed as the stream
    [[nodiscard]] bool IsStreamUsable() const;

    QTreeWidget* m_models;
    CQVEdit* m_address;
    CQVEdit* m_port;
    LoginFields m_login;
    CQVEdit* m_quantity;
    QCheckBox* m_incrementAddress;
    QCheckBox* m_incrementPort;
    CQVEdit* m_stream = nullptr;
};
