// The pages of a notification that the TCP server receives and of one that the server sends over TCP. Both write the live
// object when applied. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVMultiLineEdit;
class CQVTCPNotifyIn;
class CQVTCPNotifyOut;

class CQVPropPageTCPServer final : public CQVMyPropertyPage
{
public:
    CQVPropPageTCPServer();

    void SetObject(const CQVTreeObject& node) override;
    bool Apply(bool write) override;
    bool Delete(CQVObject* object) override;

private:
    void Fill();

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
    bool Apply(bool write) override;
    bool Delete(CQVObject* object) override;

private:
    void Fill();
    std::string_view FindRefusal() const; // empty when all is well

    CQVTCPNotifyOut* m_output = nullptr;
    CQVEdit* m_name;
    CQVEdit* m_address;
    CQVEdit* m_port;
    CQVMultiLineEdit* m_message;
};
