// The configured devices, or the channel devices of a video server. It owns them. Its operations take no lock: threads that share
// a list hold its Lock().
//
//     CQVListPeriphBasic devices{GetDeviceFactory()}; // "Periphs/Drivers/DriverTables.h"
#pragma once

#include "Periphs/QVPeriphBasic.h"
#include "System/Config/QVTVX.h"

class CQVListPeriphBasic : public CQVList<CQVPeriphBasic>
{
public:
    explicit CQVListPeriphBasic(const DeviceFactory& factory) : m_factory(factory) {}
    ~CQVListPeriphBasic();

    // A new device with its default settings, in no list yet; null when no driver knows it.
    std::unique_ptr<CQVPeriphBasic> CreateByType(PeriphType type) const;
    std::unique_ptr<CQVPeriphBasic> CreateByModel(BrandIndex brand, std::string_view model) const;

    CQVPeriphBasic* AddWithObjects(std::unique_ptr<CQVPeriphBasic> device, bool allChannels);

    // Puts `device` in the place of `old`, which is handed back.
    std::unique_ptr<CQVPeriphBasic> Replace(const CQVPeriphBasic* old, std::unique_ptr<CQVPeriphBasic> device);
    void Clear();

    // The cursor stands on the owner's branch or element. The branch of a device that no driver knows is written back unchanged.
    void LoadConfig(CQVTVX& tree) { SettingsArchive::Load(tree, *this); }
    void SaveConfig(CQVTVX& tree) const { SettingsArchive::Save(tree, *this); }
    void SaveXML(CQVConfigFile& file) const { SettingsArchive::Save(file, *this); }
    void LoadXML(CQVConfigFile& file) { SettingsArchive::Load(file, *this); }
    void Exchange(SettingsArchive& archive);

    void CollectFlowStats(CQVFlowStat& total);

private:
    void LoadDevice(SettingsArchive& archive);

    const DeviceFactory& m_factory;
    std::vector<TKeptBranch> m_unknownDevices;
};
