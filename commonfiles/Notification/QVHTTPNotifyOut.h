// An output that makes one HTTP request at each rising edge of its point. A request that finds no server is worth another
// attempt; one that got no answer within 5 s is sent once more at most, since a slow server may have carried it out. Any answer
// ends the edge, and a 4xx or 5xx one is a refusal. The status line is the answer: what follows it is read up to a cap and a
// deadline, only so that the connection ends cleanly, and dropped. CQVHTTPNotifyClient, which the
// application owns, owns the outputs. Any thread may use the settings: a request is made with a copy.
#pragma once

#include "Notification/Notification.h"
#include "System/Containers/QVAtomic.h"

class CQVHTTPNotifyOut : public NotificationOutput
{
public:
    enum class Method : int32_t
    {
        Get,
        Post,
        Put,
        Delete
    };

    struct TSettings
    {
        std::string address{kUnsetAddress};
        uint16_t port = 80;
        Method method = Method::Get;
        std::string request = "/";
        std::string contentType;
        std::string content;
        bool authentication = false; // Basic credentials go with the first request; Digest is answered either way
        std::string user;
        std::string password;
    };

    CQVHTTPNotifyOut() : NotificationOutput("CQVHTTPNotifyOut", "http.notification", "HTTP") {}

    std::string_view GetClassName() const override { return "CQVHTTPNotifyOut"; }

    void SetAddress(std::string_view address) { m_settings.Lock()->address = address; }
    std::string GetAddress() const { return m_settings.Get().address; }
    void SetPort(uint16_t port) { m_settings.Lock()->port = port; }
    uint16_t GetPort() const { return m_settings.Get().port; }
    void SetMethod(Method method) { m_settings.Lock()->method = method; }
    Method GetMethod() const { return m_settings.Get().method; }
    void SetRequest(std::string_view request) { m_settings.Lock()->request = request; }
    std::string GetRequest() const { return m_settings.Get().request; }
    void SetContentType(std::string_view type) { m_settings.Lock()->contentType = type; }
    std::string GetContentType() const { return m_settings.Get().contentType; }
    void SetContent(std::string_view content) { m_settings.Lock()->content = content; }
    std::string GetContent() const { return m_settings.Get().content; }
    void SetAuthentication(bool authentication, std::string_view user, std::string_view password);
    bool GetAuthentication() const { return m_settings.Get().authentication; }
    std::string GetUser() const { return m_settings.Get().user; }
    std::string GetPassword() const { return m_settings.Get().password; }

private:
    TResult Send() override;
    std::string GetTarget() const override;
    void ExchangeSettings(SettingsArchive& archive) override;

    CQVAtomic<TSettings> m_settings;
};

class CQVHTTPNotifyClient : public NotificationOutputList<CQVHTTPNotifyOut>
{
public:
    CQVHTTPNotifyClient() : NotificationOutputList({"HTTPNOTIFYCLIENT", "HTTPNOTIFY", "http-notification-client", "notification"})
    {
    }
};
