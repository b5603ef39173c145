#include "Bubble/StoreSettings.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

void TStoreSettings::LoadTVX(CQVTVX& tree, std::string_view useGlobalKey)
{
    tree.GetInt(useGlobalKey, useGlobal);
    tree.GetInt("STORE_PERIOD", periodMinutes);
    tree.GetInt("STORE_SIZE", sizeMegabytes);
    tree.GetString("STORE_PATH", path);
}

void TStoreSettings::SaveTVX(CQVTVX& tree, std::string_view useGlobalKey) const
{
    tree.AddInt(useGlobalKey, useGlobal);
    tree.AddInt("STORE_PERIOD", periodMinutes);
    tree.AddInt("STORE_SIZE", sizeMegabytes);
    tree.AddString("STORE_PATH", path);
}

void TStoreSettings::LoadXML(CQVConfigFile& file)
{
    file.GetInt("store-useglobal", useGlobal);
    file.GetUInt("store-period", periodMinutes);
    file.GetUInt("store-size", sizeMegabytes);
    file.GetString("store-path", path);
}

void TStoreSettings::SaveXML(CQVConfigFile& file) const
{
    file.AddInt("store-useglobal", useGlobal);
    file.AddUInt("store-period", periodMinutes);
    file.AddUInt("store-size", sizeMegabytes);
    file.AddString("store-path", path);
}
