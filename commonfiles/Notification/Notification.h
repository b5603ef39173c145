// What the notification inputs and outputs share: each owns one I/O point, which bears its GUID and its name as the owner's.
// The name, the GUID, loading, starting and stopping belong to the application's thread.
#pragma once

#include "Bubble/IO/QVOutputs.h"
#include "System/Config/ConfigList.h"
#include "System/QVDeliveryRetry.h"
#include "System/QVQueueOverflow.h"
#include "System/Thread/QVStopFirst.h"
#include "System/Thread/QVThread.h"

template <class Point>
class Notification : public CQVObject, public SettingsForms<Notification<Point>>
{
public:
    Point& GetIO() { return m_point; }
    const Point& GetIO() const { return m_point; }

    void SetGUID(CQVGUID guid) final
    {
        CQVObject::SetGUID(guid);
        m_point.SetOwnerGUID(guid);
    }

    void SetName(std::string_view name) final
    {
        CQVObject::SetName(name);
        m_point.SetOwnerName(name);
    }

    // The point comes first when loading: the GUID and the name are then given to it as its owner's.
    void Exchange(SettingsArchive& archive)
    {
        archive.Identity(*this, SettingsArchive::Scrambling::None, [&] {
            ExchangeSettings(archive);
            archive.Section({"I/O", "io"}, [&] { archive.Object(m_point); });
        });
    }

protected:
    explicit Notification(std::string_view keyword)
    {
        m_point.SetKeyword(keyword);
        SetGUID(NewGUID());
    }

    virtual void ExchangeSettings(SettingsArchive& archive) = 0;

private:
    Point m_point;
};

// Sends something, on a thread of its own, at each rising edge of its point. Edges that come during a send make one more. An
// edge whose peer could not be reached stays in hand and is sent again as CQVDeliveryRetry says; the edges that come meanwhile
// make one more after it. A stop drops the edge in hand and the one that waits, and names them as every alert channel names
// what its stop leaves unsent: one warning and one record in the event journal.
//
// Its thread calls Send, which the derived class overrides, so an output is stopped by delete before any of its destructors runs
// (CQVStopFirst): its list deletes it so, and an owner that keeps one elsewhere stops it first.
class NotificationOutput : public CQVStopFirst, public Notification<CQVOutputLogicAction>
{
public:
    void Start(); // forgets the edges that came before
    void Stop();

protected:
    using Outcome = CQVDeliveryRetry::Outcome;

    struct TResult
    {
        TResult(Outcome outcome, std::string detail = {}) : outcome(outcome), detail(std::move(detail)) {}

        Outcome outcome;
        std::string detail; // of a refusal, as the journal shows it
    };

    static constexpr std::string_view kUnsetAddress = "000.000.000.000";
    static constexpr uint32_t kConnectTimeoutMs = 5000;

    // Such an output can never send, so there is nothing to try again.
    static bool IsUnset(std::string_view address) { return address.empty() || address == kUnsetAddress || address == "0.0.0.0"; }

    // `channel` names the output's kind in the event journal.
    NotificationOutput(std::string_view threadName, std::string_view logCategory, std::string_view channel);

    virtual TResult Send() = 0;
    virtual std::string GetTarget() const = 0; // "host:port", as warnings and the journal name it

    void StopBeforeDestroy() override { Stop(); }

private:
    void OnRisingEdge();
    bool ThreadStep();

    std::atomic<bool> m_pending{false};
    bool m_inHand = false; // the thread's, like the retry
    CQVDeliveryRetry m_retry;
    CQVQueueOverflow m_unsent;
    CQVThread m_thread;
};

template <class Output>
class NotificationOutputList : public ConfigList<Output>
{
public:
    bool StartAll()
    {
        for (const auto& output : *this)
            output->Start();
        return true;
    }

    void StopAll()
    {
        for (const auto& output : *this)
            output->Stop();
    }

protected:
    using ConfigList<Output>::ConfigList;
};
