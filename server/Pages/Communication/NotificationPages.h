// The pages of the TCP notification server and of what it receives, of the notifications that the server sends over TCP and HTTP,
// and of the FTP servers that alerts upload to. They write the live objects when applied. GUI thread only, while the server is
// stopped.
#pragma once

#include "Pages/Communication/EndpointFields.h"
#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

#include <optional>

class CQVFTPAlert;
class CQVHTTPNotifyOut;
class CQVMultiLineEdit;
class CQVTCPNotifyIn;
class CQVTCPNotifyOut;
class CQVTCPNotifyServer;

class CQVPropPageListTCPServers final : public CQVMyPropertyPage
{
public:
    CQVPropPageListTCPServers();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    CQVObject* Add() override;

private:
    void OnEnableClicked();
    std::string_view FindRefusal() const; // empty when all is well

    CQVTCPNotifyServer* m_server = nullptr;
    QCheckBox* m_active;
    CQVEdit* m_port;
};

class CQVPropPageTCPServer final : public CQVMyPropertyPage
{
public:
    CQVPropPageTCPServer();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    CQVTCPNotifyIn* m_input = nullptr;
    CQVEdit* m_name;
    CQVEdit* m_message;
    QCheckBox* m_close;
};

class CQVPropPageTCPNotificationClient final : public CQVMyPropertyPage
{
public:
    CQVPropPageTCPNotificationClient();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal() const; // empty when all is well

    CQVTCPNotifyOut* m_output = nullptr;
    std::optional<EndpointFields> m_endpoint;
    CQVMultiLineEdit* m_message;
};

class CQVPropPageHTTPNotificationClient final : public CQVMyPropertyPage
{
public:
    CQVPropPageHTTPNotificationClient();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    void EnableFields();
    std::string_view FindRefusal() const; // empty when all is well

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
    CQVPropPageFTPClient();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal() const; // empty when all is well

    CQVFTPAlert* m_destination = nullptr;
    std::optional<EndpointFields> m_endpoint;
    CQVEdit* m_path;
    QCheckBox* m_createPath;
};
