// The page of a camera that drops its pictures into folders: where they are, on this machine or on an FTP server.
// Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVListPeriphBasic;
class CQVPeriphFTPCamera;

class CQVPropPageFTPCamera final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageFTPCamera(CQVListPeriphBasic& devices);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    CQVEdit* AddFolder(Form& form, const std::string& name, std::string_view label);
    void UpdateControls();
    bool Validate();
    void StoreChecked(); // what Validate accepted

    CQVListPeriphBasic& m_devices;
    CQVPeriphFTPCamera* m_device = nullptr;

    QRadioButton* m_disk;
    QRadioButton* m_ftp;
    CQVEdit* m_periodicFolder;
    CQVEdit* m_eventFolder;
    std::vector<QWidget*> m_browseButtons;
    CQVEdit* m_period;
    QCheckBox* m_createFolders;
    QWidget* m_server;
    CQVEdit* m_address;
    CQVEdit* m_port;
    QCheckBox* m_authentication;
    CQVEdit* m_user;
    CQVEdit* m_password;
};
