// The pages of the TCP notification server and of what it receives, of the notifications that the server sends over TCP and HTTP,
// and of the FTP servers that alerts upload to. They write the live objects when applied. GUI thread only, while the server is
// stopped.
#pragma once

#include "Pages/Communication/EndpointFields.h"
#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

#include <optional>

class CQVFTPAlert;
class CQVHTTPNotifyClient;
class CQVHTTPNotifyOut;
class CQVListFTPAlert;
class CQVMultiLineEdit;
class CQVTCPNotifyClient;
class CQVTCPNotifyIn;
class CQVTCPNotifyOut;
class CQVTCPNotifyServer;
struct TServerSettings;

class CQVPropPageListTCPServers final : public CQVMyPropertyPage
{
public:
    CQVPropPageListTCPServers(CQVTCPNotifyServer& server, TServerSettings& settings);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    CQVObject* Add() override;

private:
    void OnEnableClicked();
    std::string_view FindRefusal() const; // empty when all is well

    CQVTCPNotifyServer& m_server;
    TServerSettings& m_settings;
    QCheckBox* m_active;
    CQVEdit* m_port;
};

class CQVPropPageTCPServer final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageTCPServer(CQVTCPNotifyServer& server);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    CQVTCPNotifyServer& m_server;
    CQVTCPNotifyIn* m_input = nullptr;
    CQVEdit* m_name;
    CQVEdit* m_message;
    QCheckBox* m_close;
};

class CQVPropPageTCPNotificationClient final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageTCPNotificationClient(CQVTCPNotifyClient& notifications);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal() const; // empty when all is well

    CQVTCPNotifyClient& m_notifications;
    CQVTCPNotifyOut* m_output = nullptr;
    std::optional<EndpointFields> m_endpoint;
    CQVMultiLineEdit* m_message;
};

class CQVPropPageHTTPNotificationClient final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageHTTPNotificationClient(CQVHTTPNotifyClient& notifications);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    void EnableFields();
    std::string_view FindRefusal() const; // empty when all is well

    CQVHTTPNotifyClient& m_notifications;
    CQVHTTPNotifyOut* m_output = nullptr;
    int64_t m_storedMethod = 0;
    std::optional<EndpointFields> m_endpoint;
    QCheckBox* m_authentication;
    CQVComboBox* m_method;
    CQVEdit* m_request;
    CQVComboBox* m_contentType;
    CQVMultiLineEdit* m_content;
};

class CQVPropPageFTPClient final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageFTPClient(CQVListFTPAlert& destinations);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal() const; // empty when all is well

    CQVListFTPAlert& m_destinations;
    CQVFTPAlert* m_destination = nullptr;
    std::optional<EndpointFields> m_endpoint;
    CQVEdit* m_path;
    QCheckBox* m_createPath;
};
