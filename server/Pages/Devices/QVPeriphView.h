// The catalogue of the models that the drivers support, as the tree in which the operator picks one. It has no list of its own:
// it makes each driver once and asks it. Plain data, for one thread at a time.
#pragma once

#include "Periphs/DeviceFactory.h"

#include <optional>

// The top byte of a type code.
enum class DeviceCategory : uint32_t
{
    Camera = 1,
    VideoServer = 2,
    IODevice = 4
};

inline DeviceCategory GetCategory(PeriphType type)
{
    return static_cast<DeviceCategory>(type >> 24);
}

struct TModelNode
{
    std::string text;
    std::string_view icon;
    std::optional<PeriphType> type = {}; // models only
    std::vector<TModelNode> children = {};
};

class CQVPeriphView
{
public:
    void BuildCatalogue(const DeviceFactory& factory);

    // One root for each category of devices, or for `only`. Everything is in the byte order of the models' names.
    std::vector<TModelNode> FillModelTree(std::optional<DeviceCategory> only = {}) const;

private:
    struct TEntry
    {
        PeriphType type;
        std::string name;
        bool ptz;
    };

    static void InsertCameraModel(TModelNode& vendor, const TEntry& entry);

    std::vector<TEntry> m_entries;
};
