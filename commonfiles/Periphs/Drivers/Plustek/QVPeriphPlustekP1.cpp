#include "Periphs/Drivers/Plustek/QVPeriphPlustekP1.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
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

void CQVPeriphPlustekP1::ExchangeDriverKeys(SettingsArchive& archive)
{
    archive.Value({"WEB_ACCOUNT", "web_account"}, m_account);
    archive.Value({"WEB_PASSWORD", "web_password"}, m_password, SettingsArchive::Scrambling::InBoth);
    archive.Value({"WEB_COOKIE", "web_cookie"}, m_cookie, SettingsArchive::Scrambling::InBoth);
}
