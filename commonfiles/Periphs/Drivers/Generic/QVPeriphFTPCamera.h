// A camera that drops JPEG files into folders, on this machine or on an FTP server. QVPeriphBasic.h has the owner and the
// threads.
#pragma once

#include "Periphs/QVPeriphModel.h"
#include "Periphs/Videos/GenericCameraSettings.h"

class CQVPeriphFTPCamera : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x01070001;

    CQVPeriphFTPCamera();

    std::string_view GetClassName() const override { return "CQVPeriphFTPCamera"; }

    TFTPCameraSettings& GetFolderSettings() { return m_folders; }
    const TFTPCameraSettings& GetFolderSettings() const { return m_folders; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

private:
    void ExchangeDriverKeys(SettingsArchive& archive) override;
    TFTPCameraSettings m_folders;
};
