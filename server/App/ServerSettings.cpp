/*
 * Ties each key of the branch to one member, and the same list of calls serves loading and saving,
 * so the two cannot drift apart. A key is the name under which existing configurations hold the
 * value: after a renaming, the old value would no longer be found and the member would stay at its
 * default. Only loading corrects a value afterwards.
 */
#include "App/ServerSettings.h"

#include "System/Config/SettingsArchive.h"

#include <algorithm>

// The branch has no XML copy.
void TServerSettings::Exchange(SettingsArchive& archive)
{
    archive.Value({"TITLE_VALUE"}, title);
    archive.Value({"STORAGE_PATH"}, storagePath);
    archive.Value({"USE_STORAGE_PATH_RESCUE"}, useRescuePath);
    archive.Value({"STORAGE_PATH_RESCUE"}, rescuePath);
    archive.Value({"STORAGE_FREE_MIN"}, freeMegabytesMin);
    archive.Value({"STORAGE_DELAY"}, retentionMinutes);
    archive.Value({"STORAGE_SIZE"}, sizeMegabytes);
    archive.Value({"QVTP_PORT_MOBILE"}, mobile.port);
    archive.Value({"STARTUP"}, startWithSession);
    archive.Value({"HTTP_ACTIVE"}, http.active);
    archive.Value({"HTTP_PORT"}, http.port);
    archive.Value({"RTSP_ACTIVE"}, rtsp.active);
    archive.Value({"RTSP_PORT"}, rtsp.port);
    archive.Value({"MOBILE_ACTIVE"}, mobile.active);
    archive.Value({"USE_MONITOR"}, useMonitor);
    archive.Value({"DISPLAY_WIZARD"}, displayWizard);
    archive.Value({"WIZARD_DEFINE_ADDRESS"}, wizardDefinesAddress);
    archive.Value({"WIZARD_START_ADDRESS"}, wizardStartAddress);
    archive.Value({"WIZARD_DEFINE_PASSWORD"}, wizardDefinesPassword);
    archive.Value({"CHECK_UPDATES"}, checkUpdates);
    archive.Value({"REALTIME_ACTIVE"}, realTime.active);
    archive.Value({"REALTIME_PORT"}, realTime.port);
    archive.Value({"VISIONV3_ACTIVE"}, visionV3.active);
    archive.Value({"VISIONV3_PORT"}, visionV3.port);
    archive.Value({"NOTIFICATION_ACTIVE"}, notificationActive);
    archive.Value({"PRIVILEGE_USE_CPU"}, saveMemory);
    archive.Value({"CONFIG_AUTOSAVE_PATH"}, autoSavePath);
    // A loaded minimum of 500 becomes 10240. The clamp comes after the reading, since it needs the
    // loaded value; saving writes the member as it stands.
    if (archive.IsLoading())
        freeMegabytesMin = std::max(freeMegabytesMin, kLeastFreeMegabytes);
}
