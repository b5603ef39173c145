// The SMS sender: one HTTP request for each receiver, to the gateway of one of four providers, which Setup.ini names. The
// application owns the one that alerts queue their messages to, FindModule<CQVSMS>("CQVSMS"); its thread sends what waits every
// ten seconds, and keeps a message whose gateway could not be reached as CQVDeliveryRetry says, for each receiver in turn.
//
// Any thread may call anything but Start and Stop. A message is sent with a copy of the settings. The thread calls none of its
// virtual functions and is its last member, so it stops first as the sender is destroyed; an owner that started it stops it
// before, so that what is left unsent is named.
#pragma once

#include "Network/Protocols/Mail/QVMessage.h"
#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVAtomic.h"
#include "System/Containers/QVFifo.h"
#include "System/QVDeliveryRetry.h"
#include "System/QVQueueOverflow.h"
#include "System/QVTimeout.h"
#include "System/Thread/QVThread.h"

#include <optional>

class CQVSMS : public CQVObject, public SettingsForms<CQVSMS>
{
public:
    static constexpr int32_t kProviderCount = 4;
    static constexpr size_t kQueueCapacity = 10;
    static constexpr uint32_t kBatchPeriodMs = 10'000;

    struct TSettings
    {
        int32_t provider = 0;
        std::string account;
        std::string user;
        std::string password;
        std::string sender;
    };

    // What one request for one receiver came to, and by which gateway ("host:port").
    struct TAttempt
    {
        CQVDeliveryRetry::Outcome outcome;
        std::string gateway;
        std::string detail = {}; // of a refusal, as an HTTP status
    };

    CQVSMS() = default;

    std::string_view GetClassName() const override { return "CQVSMS"; }

    void SetProvider(int32_t provider) { m_settings.Lock()->provider = provider; }
    void SetAuthentication(std::string_view account, std::string_view user, std::string_view password);
    void SetSender(std::string_view sender) { m_settings.Lock()->sender = sender; }
    int32_t GetProvider() const { return m_settings.Get().provider; }
    std::string GetAccount() const { return m_settings.Get().account; }
    std::string GetUser() const { return m_settings.Get().user; }
    std::string GetPassword() const { return m_settings.Get().password; }
    std::string GetSender() const { return m_settings.Get().sender; }

    // For the settings page. The labels are translated.
    static bool UsesAccount(int32_t provider);
    static bool UsesSender(int32_t provider);
    static bool UsesReceiver(int32_t provider);
    static std::string GetAccountLabel(int32_t provider);
    static std::string GetUserLabel(int32_t provider);
    static std::string GetPasswordLabel(int32_t provider);

    void Reset(); // default settings and an empty queue
    void Start();
    void Stop();

    // Ignored without a receiver. A full queue drops its oldest, and names what it dropped once it has room again.
    void QueueMessage(const CQVMessage& message);
    size_t GetQueuedCount() const { return m_queue.GetSize(); }
    bool SendMessage(const CQVMessage& message) const; // at once; true when the gateway took it for every receiver

    // The cursor stands on the parent of the sender's branch or element.
    void Exchange(SettingsArchive& archive);

private:
    bool ThreadStep();
    void SendInHand();
    void DropInHand();
    static TAttempt SendToReceiver(const TSettings& settings, const CQVMessage& message, const std::string& receiver);

    CQVAtomic<TSettings> m_settings;
    CQVFifo<CQVMessage> m_queue{kQueueCapacity};
    CQVQueueOverflow m_overflow{"sms", "SMS"};
    CQVTimeout m_nextBatch;
    // The thread's alone while it runs: the message whose receivers from the next one on are still to be reached.
    std::optional<CQVMessage> m_inHand;
    size_t m_nextReceiver = 0;
    CQVDeliveryRetry m_retry{"sms", "SMS"};
    CQVThread m_thread{"CQVSMS", [this] { return ThreadStep(); }};
};
