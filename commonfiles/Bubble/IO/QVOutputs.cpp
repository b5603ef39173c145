/*
 * Turns changes of an output's value into calls on a target. WriteOut of an edge output compares
 * the value with the one kept from its last call and runs a rising or falling handler, which
 * derived points fill with an action or a device start or stop. State shared between threads is
 * atomic or read under the point's mutex, which is released before a target is called.
 */
#include "Bubble/IO/QVOutputs.h"

void CQVOutputLogic::SetDeviceFault(bool fault)
{
    Update([&] { return Change(m_deviceFault, fault); });
}

bool CQVOutputLogic::HasDeviceFault() const
{
    const std::lock_guard lock(m_mutex);
    return m_deviceFault;
}

bool CQVOutputLogic::IsUndefined() const
{
    const std::lock_guard lock(m_mutex);
    return m_undefined || m_deviceFault;
}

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
    // The exchange comes first, so the state is recorded even while the point is undefined. An
    // edge met then is dropped, not put off: a point that turns on while undefined and is still on
    // once defined makes no call.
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
    // The former action moves into the parameter, which outlives the guard, so whatever it
    // captured is destroyed with the mutex free.
    m_action.swap(onRisingEdge);
}

void CQVOutputLogicAction::OnRisingEdge()
{
    std::unique_lock lock(m_mutex);
    // The copy keeps the function alive through the call even if SetAction replaces it meanwhile.
    const std::function<void()> action = m_action;
    lock.unlock();
    if (action)
        action();
}

void CQVIODeviceConnect::SetDeviceStarted(bool started)
{
    Update([&] { return Change(m_deviceStarted, started); });
}

void CQVIODeviceConnect::RefreshFromLink()
{
    if (GetLink())
        return CQVOutputOnEdge::RefreshFromLink();
    std::unique_lock lock(m_mutex);
    const bool started = m_deviceStarted;
    lock.unlock();
    SetValue(started ? 1 : 0);
}

// Following the device, the point only tells what the device did; acting then could undo what its owner just did.
void CQVIODeviceConnect::OnRisingEdge()
{
    if (DeviceSwitch* device = m_device; device && GetLink())
        device->StartDevice(nullptr);
}

void CQVIODeviceConnect::OnFallingEdge()
{
    if (DeviceSwitch* device = m_device; device && GetLink())
        device->StopDevice();
}

// A tour that is running already is left to run.
void CQVIORonde::Drive(PTZControl& controller, CQVPTZRondeVCam* tour)
{
    if (controller.GetCurrentTour() != tour)
        controller.SelectTour(tour);
}

// A point that the file does not describe is an input.
void CQVIOLogicConfigurable::Exchange(SettingsArchive& archive)
{
    CQVIOLogic::Exchange(archive);
    bool input = archive.IsLoading() || IsInput();
    archive.Value({"USAGE_INPUT", "is-input"}, input);
    // The setter keeps the flag, the keyword and the link in step.
    if (archive.IsLoading())
        SetUsageInput(input);
}
