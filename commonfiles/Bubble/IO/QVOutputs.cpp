#include "Bubble/IO/QVOutputs.h"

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

// A point that the file does not describe is an input.
void CQVIOLogicConfigurable::Exchange(SettingsArchive& archive)
{
    CQVIOLogic::Exchange(archive);
    bool input = archive.IsLoading() || IsInput();
    archive.Value({"USAGE_INPUT", "is-input"}, input);
    if (archive.IsLoading())
        SetUsageInput(input);
}
