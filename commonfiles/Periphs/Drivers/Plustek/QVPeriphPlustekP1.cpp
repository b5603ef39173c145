#include "Periphs/Drivers/Plustek/QVPeriphPlustekP1.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Text/NetworkText.h"

CQVVideoBasic* CQVPeriphPlustekP1::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoPlustekP1>(), listIndex);
}

std::string CQVPeriphPlustekP1::GetStreamPath() const
{
    return "/cgi-bin/Stream?Video?Acc=" + UrlEncode(m_account) + "?Pwd=" + UrlEncode(m_password) +
           "?webcamPWD=" + UrlEncode(m_cookie);
}

void CQVPeriphPlustekP1::SetAccount(std::string_view name, std::string_view password, std::string_view cookie)
{
    m_account = name;
    m_password = password;
    m_cookie = cookie;
}

void CQVPeriphPlustekP1::LoadConfig(CQVTVX& tree)
{
    tree.GetString("WEB_ACCOUNT", m_account);
    tree.GetString("WEB_PASSWORD", m_password, kScrambled);
    tree.GetString("WEB_COOKIE", m_cookie, kScrambled);
    CQVPeriphVendorModel::LoadConfig(tree);
}

void CQVPeriphPlustekP1::SaveConfig(CQVTVX& tree) const
{
    CQVPeriphVendorModel::SaveConfig(tree);
    tree.AddString("WEB_ACCOUNT", m_account);
    tree.AddString("WEB_PASSWORD", m_password, kScrambled);
    tree.AddString("WEB_COOKIE", m_cookie, kScrambled);
}

void CQVPeriphPlustekP1::SaveXML(CQVConfigFile& file) const
{
    CQVPeriphVendorModel::SaveXML(file);
    file.AddString("web_account", m_account);
    file.AddString("web_password", m_password, kScrambled);
    file.AddString("web_cookie", m_cookie, kScrambled);
}

void CQVPeriphPlustekP1::LoadXML(CQVConfigFile& file)
{
    file.GetString("web_account", m_account);
    file.GetString("web_password", m_password, kScrambled);
    file.GetString("web_cookie", m_cookie, kScrambled);
    CQVPeriphVendorModel::LoadXML(file);
}
