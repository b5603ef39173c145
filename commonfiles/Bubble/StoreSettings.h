// How long, how much and where one stream is recorded. A plain value, kept by the stream and applied by the application.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CQVConfigFile;
class CQVTVX;

struct TStoreSettings
{
    bool useGlobal = true; // the server's own retention applies in place of the three below
    uint32_t periodMinutes = 0;
    uint32_t sizeMegabytes = 0;
    std::string path;

    bool operator==(const TStoreSettings&) const = default;

    // Owners differ in the name of the first leaf.
    void LoadTVX(CQVTVX& tree, std::string_view useGlobalKey);
    void SaveTVX(CQVTVX& tree, std::string_view useGlobalKey) const;
    void LoadXML(CQVConfigFile& file);
    void SaveXML(CQVConfigFile& file) const;
};
