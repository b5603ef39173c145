#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"

#include "Periphs/Videos/QVVideoFTPCamera.h"
#include "System/App/QVDico.h"

CQVPeriphFTPCamera::CQVPeriphFTPCamera()
    : CQVPeriphModel({.type = kType, .name = Translate("Caméra FTP"), .firstStream = {{kCodecMJPEG}}})
{
    constexpr uint16_t kFtpPort = 21;
    SetPort(kFtpPort);
}

CQVPeriphFTPCamera::~CQVPeriphFTPCamera()
{
    StopDevice();
}

CQVVideoBasic* CQVPeriphFTPCamera::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return GetDescriptor().HasVideo(listIndex) ? Attach(std::make_unique<CQVVideoFTPCamera>(m_folders), listIndex) : nullptr;
}

void CQVPeriphFTPCamera::LoadConfig(CQVTVX& tree)
{
    tree.GetInt("FTP_REP", m_folders.remote);
    tree.GetInt("CREATE_REP", m_folders.createFolders);
    tree.GetString("REP_PERIOD", m_folders.periodicFolder);
    tree.GetString("REP_EVENT", m_folders.eventFolder);
    tree.GetInt("TIME_EVENT", m_folders.eventDelayMs);
    CQVPeriphModel::LoadConfig(tree);
}

void CQVPeriphFTPCamera::SaveConfig(CQVTVX& tree) const
{
    CQVPeriphModel::SaveConfig(tree);
    tree.AddInt("FTP_REP", m_folders.remote);
    tree.AddInt("CREATE_REP", m_folders.createFolders);
    tree.AddString("REP_PERIOD", m_folders.periodicFolder);
    tree.AddString("REP_EVENT", m_folders.eventFolder);
    tree.AddInt("TIME_EVENT", m_folders.eventDelayMs);
}

void CQVPeriphFTPCamera::SaveXML(CQVConfigFile& file) const
{
    CQVPeriphModel::SaveXML(file);
    file.AddInt("ftp-rep", m_folders.remote);
    file.AddInt("create-rep", m_folders.createFolders);
    file.AddString("rep-period", m_folders.periodicFolder);
    file.AddString("rep-event", m_folders.eventFolder);
    file.AddInt("time-event", m_folders.eventDelayMs);
}

void CQVPeriphFTPCamera::LoadXML(CQVConfigFile& file)
{
    file.GetInt("ftp-rep", m_folders.remote);
    file.GetInt("create-rep", m_folders.createFolders);
    file.GetString("rep-period", m_folders.periodicFolder);
    file.GetString("rep-event", m_folders.eventFolder);
    file.GetInt("time-event", m_folders.eventDelayMs);
    CQVPeriphModel::LoadXML(file);
}
