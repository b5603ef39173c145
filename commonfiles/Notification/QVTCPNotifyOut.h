// An output that connects, sends one text and hangs up at each rising edge of its point; with an address set, any failure is
// worth another attempt. CQVTCPNotifyClient, which the application owns, owns the outputs. Any thread may use the settings and
// collect the byte counts.
#pragma once

#include "Notification/Notification.h"
#include "System/Containers/QVAtomic.h"
#include "System/QVFlowStat.h"

class CQVTCPNotifyOut : public NotificationOutput
{
public:
    CQVTCPNotifyOut() : NotificationOutput("CQVTCPNotifyOut", "tcp.notification", "TCP") {}

    std::string_view GetClassName() const override { return "CQVTCPNotifyOut"; }

    void SetAddress(std::string_view address) { m_settings.Lock()->address = address; }
    std::string GetAddress() const { return m_settings.Get().address; }
    void SetPort(uint16_t port) { m_settings.Lock()->port = port; }
    uint16_t GetPort() const { return m_settings.Get().port; }
    void SetMessage(std::string_view message) { m_settings.Lock()->message = message; }
    std::string GetMessage() const { return m_settings.Get().message; }

    void CollectFlowStat(CQVFlowStat& total) { m_flowStat.TransferTo(total); }

private:
    struct TSettings
    {
        std::string address{kUnsetAddress};
        uint16_t port = 30001;
        std::string message;
    };

    TResult Send() override;
    std::string GetTarget() const override;
    void ExchangeSettings(SettingsArchive& archive) override;

    CQVAtomic<TSettings> m_settings;
    CQVFlowStat m_flowStat;
};

class CQVTCPNotifyClient : public NotificationOutputList<CQVTCPNotifyOut>
{
public:
    CQVTCPNotifyClient() : NotificationOutputList({"TCPNOTIFYCLIENT", "TCPNOTIFY", "tcp-notification-client", "notification"}) {}

    void CollectFlowStats(CQVFlowStat& total);
};
