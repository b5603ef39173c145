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

CQVPeriphBasic* CQVListPeriphBasic::AddWithObjects(std::unique_ptr<CQVPeriphBasic> device, bool allChannels)
{
    if (device)
        device->CreateObjects(allChannels);
    return Add(std::move(device));
}

std::unique_ptr<CQVPeriphBasic> CQVListPeriphBasic::Replace(const CQVPeriphBasic* old, std::unique_ptr<CQVPeriphBasic> device)
{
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
    m_unknownDevices.clear();
}

void CQVListPeriphBasic::LoadConfig(CQVTVX& tree)
{
    Clear();
    tree.ForEachBranch(kDeviceBranch, [&] {
        const auto type = tree.GetIntOr<PeriphType>("TYPE", 0);
        if (auto device = CreateByType(type))
        {
            device->LoadConfig(tree);
            Add(std::move(device));
            return;
        }
        QV_WARNING("device", "no driver for the device of type 0x%08x at %s: its settings are kept", type,
                   tree.GetStringOr("IP").c_str());
        m_unknownDevices.push_back(tree.KeepBranch());
    });
}

void CQVListPeriphBasic::SaveConfig(CQVTVX& tree) const
{
    tree.DeleteBranch(kDeviceBranch);
    for (const auto& device : *this)
    {
        const auto branch = tree.WriteBranch(kDeviceBranch);
        device->SaveConfig(tree);
    }
    for (const TKeptBranch& kept : m_unknownDevices)
        tree.AddKeptBranch(kept);
}

void CQVListPeriphBasic::SaveXML(CQVConfigFile& file) const
{
    const auto devices = file.WriteNode("devices");
    for (const auto& device : *this)
    {
        const auto node = file.WriteNode("device");
        device->SaveXML(file);
    }
}

void CQVListPeriphBasic::LoadXML(CQVConfigFile& file)
{
    Clear();
    const auto devices = file.ReadNode("devices");
    if (!devices)
        return;
    file.ForEachNode("device", [&] {
        if (auto device = CreateByType(file.GetIntOr<PeriphType>("type", 0)))
        {
            device->LoadXML(file);
            Add(std::move(device));
        }
    });
}

void CQVListPeriphBasic::CollectFlowStats(CQVFlowStat& total)
{
    for (const auto& device : *this)
        device->CollectFlowStats(total);
}
