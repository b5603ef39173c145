#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"

#include "Periphs/Videos/QVVideoFTPCamera.h"
#include "System/App/QVDico.h"
#include "System/Config/SettingsArchive.h"

CQVPeriphFTPCamera::CQVPeriphFTPCamera()
    : CQVPeriphModel({.type = kType, .name = Translate("Caméra FTP"), .firstStream = {{kCodecMJPEG}}})
{
    constexpr uint16_t kFtpPort = 21;
    SetPort(kFtpPort);
}

CQVVideoBasic* CQVPeriphFTPCamera::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return GetDescriptor().HasVideo(listIndex) ? Attach(std::make_unique<CQVVideoFTPCamera>(m_folders), listIndex) : nullptr;
}

void CQVPeriphFTPCamera::ExchangeDriverKeys(SettingsArchive& archive)
{
    archive.Value({"FTP_REP", "ftp-rep"}, m_folders.remote);
    archive.Value({"CREATE_REP", "create-rep"}, m_folders.createFolders);
    archive.Value({"REP_PERIOD", "rep-period"}, m_folders.periodicFolder);
    archive.Value({"REP_EVENT", "rep-event"}, m_folders.eventFolder);
    archive.Value({"TIME_EVENT", "time-event"}, m_folders.eventDelayMs);
}
