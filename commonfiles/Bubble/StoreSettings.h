// How long, how much and where one stream is recorded. A plain value, kept by the stream and applied by the application.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class SettingsArchive;

struct TStoreSettings
{
    bool useGlobal = true; // the server's own retention applies in place of the three below
    uint32_t periodMinutes = 0;
    uint32_t sizeMegabytes = 0;
    std::string path;

    bool operator==(const TStoreSettings&) const = default;

    // Owners differ in the name of the first leaf of the tree.
    void Exchange(SettingsArchive& archive, std::string_view useGlobalTreeKey);
};
