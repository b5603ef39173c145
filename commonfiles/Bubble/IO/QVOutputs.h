// The output points. A plain output is read on its raw side by a relay's driver. An acting output calls its target itself, from
// WriteOut, on the automaton's thread and with no lock held. It does not own its target, and does nothing until it has one.
#pragma once

#include "Bubble/IO/QVIOBasic.h"

#include <functional>

class CQVFluxBasic;
class CQVPTZPosition;
class CQVPTZRondeVCam;

class CQVOutputLogic : public CQVIOLogic
{
public:
    CQVOutputLogic() { SetKeyword("output"); }
    std::string_view GetClassName() const override { return "CQVOutputLogic"; }

    // Set by a relay's driver while its device has not taken the state that the point asks for, because it refused it or
    // cannot be reached: whoever reads the point then finds it undefined, while its raw side still says what the device should
    // take. Any thread.
    void SetDeviceFault(bool fault);
    bool HasDeviceFault() const;
    bool IsUndefined() const override;

private:
    bool m_deviceFault = false; // under the point's lock
};

class CQVOutputVirtual : public CQVOutputLogic
{
public:
    CQVOutputVirtual();
    std::string_view GetClassName() const override { return "CQVOutputVirtual"; }
};

class CQVOutputAnalogic : public CQVIOAnalogic
{
public:
    CQVOutputAnalogic() { SetKeyword("anaoutput"); }
    std::string_view GetClassName() const override { return "CQVOutputAnalogic"; }
};

// A contact whose direction is a setting; an input at first.
class CQVIOLogicConfigurable : public CQVIOLogic
{
public:
    CQVIOLogicConfigurable();

    std::string_view GetClassName() const override { return "CQVIOLogicConfigurable"; }
    void SetUsageInput(bool input); // an input loses its link
    bool WriteOut() override { return IsOutput() && CQVIOLogic::WriteOut(); }

    void Exchange(SettingsArchive& archive) override;
};

// Acts when the logical value, while defined, differs from that of the previous WriteOut. The polarity plays no part in it.
class CQVOutputOnEdge : public CQVOutputLogic
{
public:
    bool WriteOut() override;

protected:
    virtual void OnRisingEdge() = 0;
    virtual void OnFallingEdge() {}

private:
    std::atomic<bool> m_wasOn{false};
};

class CQVOutputLogicAction : public CQVOutputOnEdge
{
public:
    std::string_view GetClassName() const override { return "CQVOutputLogicAction"; }
    void SetAction(std::function<void()> onRisingEdge);

private:
    void OnRisingEdge() override;

    std::function<void()> m_action;
};

// What a device-connect output switches; the device base implements it.
class DeviceSwitch
{
public:
    virtual void StartDevice(CQVFluxBasic* ptzStream) = 0; // the output passes null
    virtual void StopDevice() = 0;

protected:
    ~DeviceSwitch() = default;
};

// Linked to a gate, it starts and stops its device on the gate's edges. Without a link it reads as whether the device runs,
// which the device tells it, and acts on nothing: a gate may then follow the device.
class CQVIODeviceConnect : public CQVOutputOnEdge
{
public:
    CQVIODeviceConnect() { SetKeyword("device.connect"); }

    std::string_view GetClassName() const override { return "CQVIODeviceConnect"; }
    void SetDevice(DeviceSwitch* device) { m_device = device; }
    void SetDeviceStarted(bool started); // by the device, on any thread
    void RefreshFromLink() override;

private:
    void OnRisingEdge() override;
    void OnFallingEdge() override;

    std::atomic<DeviceSwitch*> m_device{nullptr};
    bool m_deviceStarted = false; // under the point's lock
};

// What the preset and guard-tour outputs drive; the PTZ manager implements it.
class PTZControl
{
public:
    virtual void GotoPreset(CQVPTZPosition* preset) = 0;
    virtual void SelectTour(CQVPTZRondeVCam* tour) = 0;
    virtual CQVPTZRondeVCam* GetCurrentTour() const = 0;

protected:
    ~PTZControl() = default;
};

// An output that sends a PTZ controller to a target of its own, a preset or a guard tour, on each rising edge.
template <class TTarget>
class CQVIOPTZOutput : public CQVOutputOnEdge
{
public:
    void SetTarget(PTZControl* controller, TTarget* target)
    {
        const std::lock_guard lock(m_mutex);
        m_controller = controller;
        m_target = target;
    }

private:
    virtual void Drive(PTZControl& controller, TTarget* target) = 0;

    void OnRisingEdge() final
    {
        std::unique_lock lock(m_mutex);
        const auto [controller, target] = std::pair(m_controller, m_target);
        lock.unlock();
        if (controller && target)
            Drive(*controller, target);
    }

    PTZControl* m_controller = nullptr;
    TTarget* m_target = nullptr;
};

class CQVIOPreposition : public CQVIOPTZOutput<CQVPTZPosition>
{
public:
    CQVIOPreposition() { SetKeyword("preset"); }
    std::string_view GetClassName() const override { return "CQVIOPreposition"; }

private:
    void Drive(PTZControl& controller, CQVPTZPosition* preset) override { controller.GotoPreset(preset); }
};

class CQVIORonde : public CQVIOPTZOutput<CQVPTZRondeVCam>
{
public:
    CQVIORonde() { SetKeyword("guardtour"); }
    std::string_view GetClassName() const override { return "CQVIORonde"; }

private:
    void Drive(PTZControl& controller, CQVPTZRondeVCam* tour) override;
};
