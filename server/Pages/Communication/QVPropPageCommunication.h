// The page of "Messagerie": the mail sender and the SMS sender of the server, one tab each. Each tab loads its service when the
// page is shown and stores it when the page is left; its "Test" sends with a private copy of the typed values, on the GUI thread,
// so the service keeps its own until then. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVMail;
class CQVSMS;

class CQVPropPageMail final : public CQVMyPropertyPage
{
public:
    CQVPropPageMail();

    void Fill() override;
    bool Store() override; // never refuses

private:
    void ConfigureSender(CQVMail& sender) const;
    void UpdateAuthFields();
    void OnSecurityChosen();
    bool CheckTestFields(); // false when it has said what is missing
    void OnTest();

    CQVEdit* m_server;
    CQVEdit* m_port;
    QCheckBox* m_authentication;
    CQVEdit* m_user;
    CQVEdit* m_password;
    CQVComboBox* m_security;
    CQVEdit* m_senderName;
    CQVEdit* m_senderAddress;
    CQVEdit* m_recipient;
};

class CQVPropPageSMS final : public CQVMyPropertyPage
{
public:
    CQVPropPageSMS();

    void Fill() override;
    bool Store() override; // never refuses

private:
    std::optional<int32_t> GetChosenProvider() const; // empty until the operator chooses one that the list offers
    int32_t GetProvider() const;                      // the chosen one, or else the stored one
    void ConfigureSender(CQVSMS& sender) const;
    void UpdateProviderFields();
    bool CheckTestFields(); // false when it has said what is missing
    void OnTest();

    int32_t m_storedProvider = 0;
    CQVComboBox* m_provider;
    CQVEdit* m_user;
    CQVEdit* m_password;
    CQVEdit* m_account;
    CQVEdit* m_sender;
    CQVEdit* m_recipient;
};

class CQVPropPageCommunication final : public CQVMyPropertyPage
{
public:
    CQVPropPageCommunication();

    void Fill() override;
    bool Store() override;

private:
    QTabWidget* m_tabs;
    CQVPropPageMail* m_mail;
    CQVPropPageSMS* m_sms;
    int m_shownTab = 0;
};
