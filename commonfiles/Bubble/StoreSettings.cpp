/*
 * Passes the four retention fields through the archive, each under a pair of keys; the caller
 * picks only useGlobal's first key.
 */
#include "Bubble/StoreSettings.h"

#include "System/Config/SettingsArchive.h"

void TStoreSettings::Exchange(SettingsArchive& archive, std::string_view useGlobalTreeKey)
{
    archive.Value({useGlobalTreeKey, "store-useglobal"}, useGlobal);
    archive.Value({"STORE_PERIOD", "store-period"}, periodMinutes);
    archive.Value({"STORE_SIZE", "store-size"}, sizeMegabytes);
    archive.Value({"STORE_PATH", "store-path"}, path);
}
