#include "Bubble/IO/QVOutputs.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

CQVOutputVirtual::CQVOutputVirtual()
{
    SetKeyword("voutput");
    SetFlag(kVirtual);
}

CQVIOLogicConfigurable::CQVIOLogicConfigurable()
{
    SetFlag(kConfigurable);
    SetUsageInput(true);
}

void CQVIOLogicConfigurable::SetUsageInput(bool input)
{
    SetFlag(kInput, input);
    SetKeyword(input ? "input" : "output");
    if (input)
        SetLink(nullptr);
}

void CQVIOLogicConfigurable::LoadTVX(CQVTVX& tree)
{
    CQVIOLogic::LoadTVX(tree);
    SetUsageInput(tree.GetIntOr("USAGE_INPUT", true));
}

void CQVIOLogicConfigurable::SaveTVX(CQVTVX& tree) const
{
    CQVIOLogic::SaveTVX(tree);
    tree.AddInt("USAGE_INPUT", IsInput());
}

void CQVIOLogicConfigurable::SaveXML(CQVConfigFile& file) const
{
    CQVIOLogic::SaveXML(file);
    file.AddInt("is-input", IsInput());
}

void CQVIOLogicConfigurable::LoadXML(CQVConfigFile& file)
{
    CQVIOLogic::LoadXML(file);
    SetUsageInput(file.GetIntOr("is-input", true));
}

bool CQVOutputOnEdge::WriteOut()
{
    const bool on = GetValue() != 0;
    if (m_wasOn.exchange(on) != on && !IsUndefined())
    {
        if (on)
            OnRisingEdge();
        else
            OnFallingEdge();
    }
    return CQVOutputLogic::WriteOut();
}

void CQVOutputLogicAction::SetAction(std::function<void()> onRisingEdge)
{
    const std::lock_guard lock(m_mutex);
    m_action.swap(onRisingEdge);
}

void CQVOutputLogicAction::OnRisingEdge()
{
    std::unique_lock lock(m_mutex);
    const std::function<void()> action = m_action;
    lock.unlock();
    if (action)
        action();
}

void CQVIODeviceConnect::OnRisingEdge()
{
    if (DeviceSwitch* device = m_device)
        device->StartDevice(nullptr);
}

void CQVIODeviceConnect::OnFallingEdge()
{
    if (DeviceSwitch* device = m_device)
        device->StopDevice();
}

void CQVIOPreposition::SetTarget(PTZControl* controller, CQVPTZPosition* preset)
{
    const std::lock_guard lock(m_mutex);
    m_controller = controller;
    m_preset = preset;
}

void CQVIOPreposition::OnRisingEdge()
{
    std::unique_lock lock(m_mutex);
    const auto [controller, preset] = std::pair(m_controller, m_preset);
    lock.unlock();
    if (controller && preset)
        controller->GotoPreset(preset);
}

void CQVIORonde::SetTarget(PTZControl* controller, CQVPTZRondeVCam* tour)
{
    const std::lock_guard lock(m_mutex);
    m_controller = controller;
    m_tour = tour;
}

void CQVIORonde::OnRisingEdge()
{
    std::unique_lock lock(m_mutex);
    const auto [controller, tour] = std::pair(m_controller, m_tour);
    lock.unlock();
    if (controller && tour && controller->GetCurrentTour() != tour)
        controller->SelectTour(tour);
}
