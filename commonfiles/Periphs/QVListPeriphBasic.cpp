/*
 * Creates, holds, replaces and stores devices, leaving the choice of a driver class to the
 * factory. A load empties the list, then reads each device's type, has the factory make the
 * object, and lets that object read its own settings. A branch whose type gives no driver is kept
 * aside and handed back to the tree at the next save. Emptying the list stops the devices before
 * any is destroyed.
 */
#include "Periphs/QVListPeriphBasic.h"

#include "Periphs/DeviceFactory.h"
#include "System/Log.h"

namespace
{

constexpr std::string_view kDeviceBranch = "PERIPHERIQUE";

} // namespace

CQVListPeriphBasic::~CQVListPeriphBasic()
{
    Clear();
}

std::unique_ptr<CQVPeriphBasic> CQVListPeriphBasic::CreateByType(PeriphType type) const
{
    return m_factory.CreateByType(type);
}

std::unique_ptr<CQVPeriphBasic> CQVListPeriphBasic::CreateByModel(BrandIndex brand, std::string_view model) const
{
    return m_factory.CreateByModel(brand, model);
}

// The objects are made before the device enters the list, so a walk of the list does not meet it
// half built.
CQVPeriphBasic* CQVListPeriphBasic::AddWithObjects(std::unique_ptr<CQVPeriphBasic> device, bool allChannels)
{
    if (device)
        device->CreateObjects(allChannels);
    return Add(std::move(device));
}

std::unique_ptr<CQVPeriphBasic> CQVListPeriphBasic::Replace(const CQVPeriphBasic* old, std::unique_ptr<CQVPeriphBasic> device)
{
    // The new device goes to the end, trades places with the old one, and the old one is then
    // taken out. With A B C, replacing B by X gives A B C X, then A X C B, then A X C, and B is
    // returned.
    const CQVPeriphBasic* added = Add(std::move(device));
    Swap(FindNode(old), FindNode(added));
    return added ? Remove(old) : nullptr;
}

// The devices stop while their drivers are still whole.
void CQVListPeriphBasic::Clear()
{
    for (const auto& device : *this)
    {
        device->StopDevice();
        if (CQVListPeriphBasic* channels = device->GetChildList())
            channels->Clear();
    }
    DeleteAll();
    // The kept branches belong to the configuration being dropped; left here, the next save would
    // write them into another one.
    m_unknownDevices.clear();
}

// The XML copy gathers the devices in an element of their own.
void CQVListPeriphBasic::Exchange(SettingsArchive& archive)
{
    if (archive.IsLoading())
        Clear();
    const SettingsArchive::TKey device{kDeviceBranch, "device"};
    archive.Section({"", "devices"}, [&] {
        if (archive.IsLoading())
            return archive.Sections(device, 0, [&](size_t) { LoadDevice(archive); });
        archive.Sections(
            device, GetSize(), [&](size_t index) { GetAt(static_cast<int>(index))->Exchange(archive); },
            SettingsArchive::Placement::Replace);
    });
    // Kept branches go back only into a tree, after the devices that have a driver, so their place
    // among the devices may change.
    if (CQVTVX* tree = archive.GetTree(); tree && !archive.IsLoading())
        std::ranges::for_each(m_unknownDevices, [tree](const TKeptBranch& kept) { tree->AddKeptBranch(kept); });
}

void CQVListPeriphBasic::LoadDevice(SettingsArchive& archive)
{
    PeriphType type = 0;
    archive.Value({"TYPE", "type"}, type);
    if (auto device = CreateByType(type))
    {
        // The settings are read while the device is still outside the list, which therefore
        // receives it complete.
        device->Exchange(archive);
        Add(std::move(device));
        return;
    }
    CQVTVX* tree = archive.GetTree();
    if (!tree)
        return;
    QV_WARNING("device", "no driver for the device of type 0x%08x at %s: its settings are kept", type,
               tree->GetStringOr("IP").c_str());
    m_unknownDevices.push_back(tree->KeepBranch());
}

void CQVListPeriphBasic::CollectFlowStats(CQVFlowStat& total)
{
    for (const auto& device : *this)
        device->CollectFlowStats(total);
}
