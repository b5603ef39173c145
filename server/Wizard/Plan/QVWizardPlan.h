// The installation plan: what the wizard does to the machine's adapters and to the devices found when the operator presses
// "Terminer", written as a report line by line. It needs no widget and no particular thread.
//
// Execute runs it on the caller's thread; Start runs it once on a thread of its own, and Stop ends every wait of it and joins.
// The callbacks are called on the thread that runs the plan; a window turns them into queued signals. Meanwhile the plan alone
// reads and writes the wizard's data. HasEnded and GetReport may be called from any thread.
//
// The owner stops a started plan before destroying it, so that a command of the machine's network tools ends at once. The plan
// has no virtual function and its thread is its last member, so one destroyed unstopped still stops first, once the command
// that runs has ended.
#pragma once

#include "Network/LinkFault.h"
#include "Network/MachineNetwork.h"
#include "Wizard/Plan/WizardData.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CQVPeriphBasic;
class CQVThread;

// The device requests of the plan, which a test can stand in for.
class IWizardInstaller
{
public:
    using TAccess = CQVPeriphInstaller::TAccess;
    using TNetworkConfig = CQVPeriphInstaller::TNetworkConfig;

    virtual ~IWizardInstaller() = default;

    // False, and both texts untouched, for a brand without factory login.
    virtual bool GetDefaultCredentials(BrandIndex brand, std::string& user, std::string& password) = 0;
    [[nodiscard]] virtual bool SetCredentials(BrandIndex brand, const TAccess& device, const std::string& newPassword,
                                              uint32_t& waitMs) = 0;
    [[nodiscard]] virtual bool SetNetworkConfig(BrandIndex brand, const TAccess& device, const TNetworkConfig& config) = 0;
    [[nodiscard]] virtual bool AutoDetect(CQVPeriphBasic& device) = 0;
    // Runs the device's first stream until it gives data or the first attempt fails, then stops it. The fault of that attempt;
    // LinkFault::None once the camera streams, or for a device without video; AwaitingFirstPicture for a camera that was reached
    // and has sent no picture yet.
    [[nodiscard]] virtual TLinkFault TryStream(CQVPeriphBasic& device) = 0;
};

// The real devices, through CQVPeriphInstaller.
class CQVWizardInstaller : public IWizardInstaller
{
public:
    bool GetDefaultCredentials(BrandIndex brand, std::string& user, std::string& password) override;
    [[nodiscard]] bool SetCredentials(BrandIndex brand, const TAccess& device, const std::string& newPassword,
                                      uint32_t& waitMs) override;
    [[nodiscard]] bool SetNetworkConfig(BrandIndex brand, const TAccess& device, const TNetworkConfig& config) override;
    [[nodiscard]] bool AutoDetect(CQVPeriphBasic& device) override;
    [[nodiscard]] TLinkFault TryStream(CQVPeriphBasic& device) override;

    static constexpr uint32_t kStreamTrialMs = 15000; // two connection waits of the RTSP client, and its requests

private:
    CQVPeriphInstaller m_installer;
};

struct TWizardButtons
{
    bool previous = false;
    bool next = false;
    bool cancel = false;

    bool operator==(const TWizardButtons&) const = default;
};

struct TWizardPlanEvents
{
    std::function<void(const std::string& line)> appendLine;   // one line of the log, without its CR LF
    std::function<void(TWizardButtons buttons)> enableButtons; // and the close box with "Annuler"
    std::function<void(const std::string& text)> setNextText;  // "Fermer", translated
    std::function<void(const std::string& text)> journal;      // a record of category "CONFIG" for the event journal
};

class CQVWizardPlan
{
public:
    static constexpr uint32_t kPingTimeoutMs = 100;
    static constexpr uint32_t kPauseAfterDeviceMs = 1000;

    // Everything given must outlive the plan.
    CQVWizardPlan(TWizardData& data, IMachineNetwork& network, IWizardInstaller& installer, TWizardPlanEvents events);
    ~CQVWizardPlan(); // where the thread is a whole type

    // The whole plan, which begins its report with ComposeWizardSummary and ends it in data.InstallReport. A stop of the thread
    // that runs it ends it at the next wait or step, with no further line.
    void Execute();

    void SetPauseAfterDevice(uint32_t milliseconds) { m_pauseAfterDeviceMs = milliseconds; } // before Execute

    // Runs Execute once on the thread "CQVWizardPlan"; a second call does nothing.
    void Start();
    void Stop();
    bool IsStarted() const { return m_started; }
    bool HasEnded() const { return m_ended.load(); } // also after the end for want of an adapter, and after a stop

    std::string GetReport() const; // what is written so far, summary included

private:
    class TemporaryAddress;

    enum class ProbeResult
    {
        Free,
        Kept, // by the found device that answered
        Taken,
        NotPermitted
    };

    void Append(const std::string& line);
    void EnableButtons(TWizardButtons buttons);
    [[nodiscard]] bool Wait(uint32_t milliseconds); // false when stopped

    void ApplyAdapters();
    void ScanFreeAddresses();
    ProbeResult Probe(const CQVIPAddress& candidate);
    void InstallDevice(TWizardDevice& found);
    void InstallFoundDevice(TWizardDevice& found, std::unique_ptr<CQVPeriphBasic> device);
    void InstallTypedDevice(const TTypedDevice& typed, const std::string& address, std::unique_ptr<CQVPeriphBasic> device);
    void AutoConfigure(CQVPeriphBasic& device);
    // Adds the device with its objects; `tryStream` first says whether its stream answers with the login that it has.
    void Keep(std::unique_ptr<CQVPeriphBasic> device, bool tryStream);
    void TryStream(CQVPeriphBasic& device);
    [[nodiscard]] bool SetPassword(BrandIndex brand, IWizardInstaller::TAccess access, std::string& password);
    void SetAddress(TWizardDevice& found, CQVPeriphBasic& device, const IWizardInstaller::TAccess& access);
    void ReportUsers();
    void ReportStorage();

    TWizardData& m_data;
    IMachineNetwork& m_network;
    IWizardInstaller& m_installer;
    TWizardPlanEvents m_events;

    CQVListIPAddress m_freeAddresses;
    mutable std::mutex m_reportLock;
    std::string m_report;

    uint32_t m_pauseAfterDeviceMs = kPauseAfterDeviceMs;
    bool m_started = false;
    std::atomic<bool> m_ended{false};
    std::unique_ptr<CQVThread> m_thread;
};
