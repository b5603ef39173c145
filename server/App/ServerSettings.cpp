#include "App/ServerSettings.h"

#include "System/Config/QVTVX.h"

namespace
{

template <class Settings, class Visit>
void ForEachKey(Settings& settings, Visit visit)
{
    visit("TITLE_VALUE", settings.title);
    visit("STORAGE_PATH", settings.storagePath);
    visit("USE_STORAGE_PATH_RESCUE", settings.useRescuePath);
    visit("STORAGE_PATH_RESCUE", settings.rescuePath);
    visit("STORAGE_FREE_MIN", settings.freeMegabytesMin);
    visit("STORAGE_DELAY", settings.retentionMinutes);
    visit("STORAGE_SIZE", settings.sizeMegabytes);
    visit("QVTP_PORT_MOBILE", settings.mobile.port);
    visit("STARTUP", settings.startWithSession);
    visit("HTTP_ACTIVE", settings.http.active);
    visit("HTTP_PORT", settings.http.port);
    visit("RTSP_ACTIVE", settings.rtsp.active);
    visit("RTSP_PORT", settings.rtsp.port);
    visit("MOBILE_ACTIVE", settings.mobile.active);
    visit("USE_MONITOR", settings.useMonitor);
    visit("DISPLAY_WIZARD", settings.displayWizard);
    visit("WIZARD_DEFINE_ADDRESS", settings.wizardDefinesAddress);
    visit("WIZARD_START_ADDRESS", settings.wizardStartAddress);
    visit("WIZARD_DEFINE_PASSWORD", settings.wizardDefinesPassword);
    visit("CHECK_UPDATES", settings.checkUpdates);
    visit("REALTIME_ACTIVE", settings.realTime.active);
    visit("REALTIME_PORT", settings.realTime.port);
    visit("VISIONV3_ACTIVE", settings.visionV3.active);
    visit("VISIONV3_PORT", settings.visionV3.port);
    visit("NOTIFICATION_ACTIVE", settings.notificationActive);
    visit("PRIVILEGE_USE_CPU", settings.saveMemory);
    visit("CONFIG_AUTOSAVE_PATH", settings.autoSavePath);
}

} // namespace

void TServerSettings::SaveTVX(CQVTVX& tree) const
{
    ForEachKey(*this, [&]<class Value>(std::string_view key, const Value& value) {
        if constexpr (std::is_same_v<Value, std::string>)
            tree.AddString(key, value);
        else
            tree.AddInt(key, value);
    });
}

void TServerSettings::LoadTVX(CQVTVX& tree)
{
    ForEachKey(*this, [&]<class Value>(std::string_view key, Value& value) {
        if constexpr (std::is_same_v<Value, std::string>)
            tree.GetString(key, value);
        else
            tree.GetInt(key, value);
    });
    freeMegabytesMin = std::max(freeMegabytesMin, kLeastFreeMegabytes);
}
