// The page of a device: its connection, its display mode or its channels, and which kinds of streams it has. It also lets the
// device identify itself, and replaces it by one of another model. Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/Devices/DeviceFields.h"
#include "Pages/QVMyPropertyPage.h"
#include "Periphs/QVPeriphBasic.h"

#include <optional>

class CQVListPeriphBasic;

class CQVPropPagePeriphBasic final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPagePeriphBasic(CQVListPeriphBasic& devices);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    bool IsVideoServer() const;
    bool ShowsDisplayMode() const;
    int CountChannelBoxes() const;

    void UpdateControls();
    void UpdateCredentialFields();
    bool Validate();
    void StoreChecked(); // what Validate accepted
    void ApplyChannels();
    void ApplyObjects();

    void OnStreamOption(QCheckBox* box = nullptr);
    std::optional<std::string> FindBoxObject(const QCheckBox& box) const; // what unticking it deletes, by its name
    void OnAddressChange();
    void OnSSL();
    void OnAutoConfiguration();
    void OnReplace();

    CQVListPeriphBasic& m_devices;
    CQVPeriphBasic* m_device = nullptr;

    QWidget* m_connection;
    CQVEdit* m_address;
    CQVEdit* m_port;
    QCheckBox* m_ssl;
    QCheckBox* m_authentication;
    CQVEdit* m_user;
    CQVEdit* m_password;
    QCheckBox* m_ownParameters;
    QCheckBox* m_ptz;
    CQVComboBox* m_displayMode;
    QWidget* m_channelGroup;
    std::array<QCheckBox*, CQVPeriphBasic::kMaxChannels> m_channels;
    QCheckBox* m_video;
    QCheckBox* m_audioIn;
    QCheckBox* m_audioOut;
    QPushButton* m_autoConfigure;
    QPushButton* m_replace;
};
