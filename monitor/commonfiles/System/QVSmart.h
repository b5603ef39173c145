// One drive (a mounted block device): the identity and S.M.A.R.T. attributes of the disk under it, and its space. A plain value.
// Reading blocks the calling thread while the disks answer.
#pragma once

#include "monitor/commonfiles/System/QVObject.h"
#include "platform/Ata.h"

#include <functional>
#include <span>

namespace Monitor
{

// An ATA text field holds its characters swapped two by two, and is padded with blanks.
std::string SwapATAString(std::span<const uint8_t> bytes);

struct CQVSmart
{
    struct CQVSmartAttribute
    {
        uint8_t id = 0;
        uint8_t value = 0;
        uint8_t worst = 0;
        uint8_t threshold = 0;

        bool operator==(const CQVSmartAttribute&) const = default;
        bool IsBelowThreshold() const { return value < threshold; }
        bool IsCritical() const; // whether this id foretells a failure
    };

    using AtaRunner = std::function<std::optional<platform::AtaSector>(const platform::NativeString&, platform::AtaCommand)>;

    // A drive whose S.M.A.R.T. data cannot be read is left out, with a warning.
    static CQVVector<CQVSmart> ReadDisks(const AtaRunner& run = platform::RunAtaCommand);
    static std::optional<CQVSmart> ReadSmart(const std::string& name, const platform::NativeString& disk, const AtaRunner& run);

    bool IsFailing() const;

    std::string disk; // "/dev/sda"
    std::string name; // the mount point
    std::string model;
    std::string serial;
    uint64_t total = 0;
    uint64_t available = 0;
    CQVVector<CQVSmartAttribute> attributes; // by ascending id
};

const char* SmartAttributeName(const CQVSmart::CQVSmartAttribute& attribute);

} // namespace Monitor
