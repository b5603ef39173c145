// The base of every object that keeps a connection to a device: video and audio streams, talk-back, I/O modules, SIP calls, PTZ.
// A family supplies Connect, Disconnect and Process, and calls SetConnected(true) and RestartTimeout when data arrives, and
// EndConnection as soon as the peer closed or reset the connection or a read or a write failed. The base decides when to connect,
// when an open connection is dead (30 s without data, not counting a hold-up of the process, since what the device sent meanwhile
// waits to be read) and how long to wait before the next attempt. A device that answers and turns the attempt down (a login
// refused, a 4xx status, nothing that can be recorded) is asked again 1 s later, doubling with every such attempt to 30 s. A
// device that cannot be reached (refused, no route, timed out) is only knocked at, with a bare TCP connect to the address that
// the family names, every second, by the process's CQVKnocker while the stream's thread sleeps; the full attempt follows the
// first knock that is answered, so the stream is back within about a second of the device. One that answers but is not ready (a
// 5xx status, a session that ends before its first frame) is asked again every second. A family that names no address keeps the
// doubling pauses. Every pause has a jitter of 20 %. Why no data comes is an error in the log and a record of the event journal
// once an episode, from the first failure until data arrives again.
//
// The device owns it, and configures, starts and stops it. Connect, Process and Disconnect run on the stream's thread; Stop calls
// Disconnect once more after that thread has ended, so the three never overlap.
//
// A stream is stopped before the first of its destructors runs, by its own Stop: its thread calls the virtual functions of the
// most derived class, which must not be half destroyed meanwhile. delete sees to it (CQVStopFirst), so a derived class writes no
// destructor for that. A stream that lives on the stack or inside another object is not ended by delete: its owner stops it
// before it goes. The base's destructor stops it too, but too late for the parts of the derived classes, so a debug build ends
// the process on a stream whose thread still runs there, and names it.
#pragma once

#include "Bubble/IO/QVInputs.h"
#include "Bubble/QVBubbleDistributor.h"
#include "Bubble/StoreSettings.h"
#include "Network/LinkFault.h"
#include "Network/QVKnocker.h"
#include "System/Config/SettingsArchive.h"
#include "System/QVFlowStat.h"
#include "System/QVRetryPace.h"
#include "System/QVTimeout.h"
#include "System/Thread/QVCriticalSection.h"
#include "System/Thread/QVStopFirst.h"
#include "System/Thread/QVThread.h"
#include "System/Thread/RunTimeout.h"
#include "platform/Clock.h"

#include <mutex>
#include <optional>
#include <string>

class CQVFluxBasic;
class CQVPeriphBasic;
enum class AuditEvent : int32_t;

enum class FluxKind : int32_t
{
    None = -1,
    Video,
    AudioIn,
    AudioOut,
    ModuleIO,
    SipCall,
    PTZ
};

enum class FluxState : int32_t
{
    Disconnected,
    Connecting, // from a connection attempt until data arrives
    Receiving
};

// On while its stream is receiving.
class CQVIOConnexionFlux : public CQVInputLogic
{
public:
    CQVIOConnexionFlux() { SetKeyword("connection"); }

    std::string_view GetClassName() const override { return "CQVIOConnexionFlux"; }
    void SetFlux(const CQVFluxBasic* flux) { m_flux = flux; }
    bool ReadIn() override;

private:
    std::atomic<const CQVFluxBasic*> m_flux{nullptr};
};

class CQVFluxBasic : public CQVStopFirst, public CQVObject, public SettingsForms<CQVFluxBasic>
{
public:
    explicit CQVFluxBasic(FluxKind kind = FluxKind::None);
    ~CQVFluxBasic() override;

    std::string_view GetClassName() const override { return "CQVFluxBasic"; }

    // The distributor and the connection point follow.
    void SetGUID(CQVGUID guid) override;
    void SetName(std::string_view name) override;
    CQVGUID RenewGUID();

    virtual void SetDevice(CQVPeriphBasic* device) { m_device = device; }
    CQVPeriphBasic* GetPeriph() const { return m_device; }

    // The name and the kind; with the identity also the GUID, the device and the GUID of the connection point.
    virtual void CopySettings(const CQVFluxBasic& other, bool withIdentity);

    virtual bool Start();
    virtual void Stop();
    bool IsStarted() const { return m_started; }
    void SetStarted(bool started) { m_started = started; } // the flag alone, for an object that another one drives

    virtual void SetConnected(bool connected);
    bool IsConnected() const { return m_state == FluxState::Receiving; }
    FluxState GetState() const { return m_state; }
    // For the operator, while no data comes: why the last attempt failed (None once data arrives), and how long until the next
    // one begins (0 while one is under way). Any thread.
    TLinkFault GetFault() const;
    uint32_t GetRetryDelay() const;
    void RestartTimeout() { m_watchdog.Restart(); } // any thread
    // From the object that feeds this stream, any thread: what its connection offers cannot be taken (a fault), or can again
    // (None). While a fault holds, every attempt of this stream ends with it, at the slowest pace.
    void SetFeedFault(TLinkFault fault);
    void RestartTimeout(uint32_t nowTick) { m_watchdog.RestartAt(nowTick); } // on the stream's thread, from GetStepTick

    FluxKind GetKind() const { return m_kind; }
    int GetChannel() const { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }
    virtual std::string GetLabel() const; // what the logs and the journal call the stream

    const DistributorPtr& GetDistributor() const { return m_distributor; } // never null
    CQVIOConnexionFlux& GetConnectionPoint() { return m_connectionPoint; }
    const CQVIOConnexionFlux& GetConnectionPoint() const { return m_connectionPoint; }

    bool IsStored() const { return m_stored; }
    void SetStored(bool stored) { m_stored = stored; }
    TStoreSettings& GetStoreSettings() { return m_storeSettings; }
    const TStoreSettings& GetStoreSettings() const { return m_storeSettings; }

    void AddFlowStat(size_t received, size_t sent);
    void TransferFlowStat(CQVFlowStat& total) { m_flowStat.TransferTo(total); }

    virtual void Exchange(SettingsArchive& archive); // an override calls this first

    // One turn of the connection machine; true when Process did something.
    bool ThreadStep();

protected:
    virtual bool Connect() { return true; }
    virtual bool Disconnect() { return true; } // also called when nothing is open
    virtual bool Process() { return false; }   // false lets the thread sleep until what WakeOn named has news

    void StopBeforeDestroy() override { Stop(); }

    // Called by Stop, on its thread, while Connect or Process may still run. Only for waits that a stop request does not end.
    virtual void InterruptWaits() {}

    // Where a bare TCP connect tells whether the device answers at all; none for a stream that has no such address, which then
    // tries the full attempt at the paces of a refusal. On the stream's thread.
    struct TKnockAddress
    {
        std::string host;
        uint16_t port = 0;
    };
    virtual std::optional<TKnockAddress> GetKnockAddress() const { return std::nullopt; }

    // From Process: the connection is over, and is dropped as soon as Process returns. `Slowest` is for a peer that answers but
    // offers nothing that can be used, which is asked again only at the longest pause.
    enum class Retry
    {
        Backoff,
        Slowest
    };
    void EndConnection(Retry pace = Retry::Backoff);
    // Before EndConnection, or before Connect returns false; a stream that falls silent gets LinkFault::TimedOut by itself.
    // `why` is the family's own account, for the log.
    void SetFault(TLinkFault fault, std::string_view why = {});

    // Names what Process reads, such as a socket or a distributor. A stream that names nothing is stepped every 10 ms.
    void WakeOn(const WakeSource& source) { m_thread.WakeOn(source); }
    CQVThread& GetThread() { return m_thread; }
    bool IsStopRequested() const { return m_thread.IsStopRequested(); }

    CQVFlowStat& GetFlowStat() { return m_flowStat; }

    // platform::Tick32 as this step first read it, for what Process times: a step then reads the clock once, and the watchdog
    // looks at the same tick after Process. On the stream's thread.
    uint32_t GetStepTick()
    {
        if (!m_stepTick)
            m_stepTick = platform::Tick32();
        return *m_stepTick;
    }
    void SetKind(FluxKind kind) { m_kind = kind; }

private:
    enum class Step
    {
        Connect,
        AwaitData,
        Receive,
        Disconnect,
        Pause,
        Knock
    };

    void ChangeState(FluxState state);
    void TryToConnect();
    bool AwaitData();
    bool Receive();
    void DropConnection();
    bool IsSilent() const; // by the watchdog
    void NoteSilence();    // the watchdog's end of a connection
    void StartPause();
    void WaitOutPause();
    bool StartKnocking();
    void AwaitKnock();
    void ReportFault(); // once an episode
    void TakeFeedFault();
    void Report(const char* transition, AuditEvent event) const;
    void ShareIdentity();

    std::atomic<CQVPeriphBasic*> m_device{nullptr};
    FluxKind m_kind;
    std::atomic<int> m_channel{0};
    std::atomic<bool> m_stored{false};
    TStoreSettings m_storeSettings;

    const DistributorPtr m_distributor;
    CQVIOConnexionFlux m_connectionPoint;
    CQVFlowStat m_flowStat;

    Step m_step = Step::Connect;
    CQVRetryPace m_retries; // pauses since data last arrived
    std::optional<Retry> m_ended;
    bool m_knocking = false; // the device did not answer: the pause ends when a knock is answered
    CQVKnockTarget m_knock;
    bool m_faultReported = false;       // since data last arrived
    RunTimeout m_watchdog;              // times the silence of an open connection, while the process runs
    std::optional<uint32_t> m_stepTick; // if the current step has read it
    // Whether m_feedFault names a fault, so that a step of a stream whose feed is sound takes no lock to learn it.
    std::atomic<bool> m_hasFeedFault{false};
    CQVTimeout m_pause;
    std::atomic<FluxState> m_state{FluxState::Disconnected};
    mutable std::mutex m_faultMutex;
    TLinkFault m_fault;
    std::string m_why;
    TLinkFault m_feedFault; // under m_faultMutex
    std::atomic<bool> m_started{false};
    CQVCriticalSection m_startStop;
    CQVThread m_thread;
};
