// The name, address and port of a server that a notification or an alert reaches, and where it has them its user and password,
// as the TCP, HTTP and FTP pages show them. The page adds its own fields between and after. GUI thread only.
#pragma once

#include "Pages/TextRules.h"
#include "Toolkit/Form.h"

#include <initializer_list>
#include <string_view>

class EndpointFields
{
public:
    EndpointFields(Form& group, TAction onNameEdited); // name, address and port
    void AddLogin(Form& group);                        // user and password, where the page wants them

    std::string GetName() const { return m_name->GetText(); }
    std::string GetUser() const { return m_user->GetText(); }
    std::string GetPassword() const { return m_password->GetText(); }
    bool HasUser() const { return !m_user->text().isEmpty(); }
    void EnableLogin(bool enabled);

    template <class Endpoint>
    void Fill(const Endpoint& endpoint)
    {
        m_name->SetText(endpoint.GetName());
        m_storedAddress = endpoint.GetAddress();
        m_address->SetText(ShowAddress(m_storedAddress)); // an address never set shows empty
        m_port->SetNumber(endpoint.GetPort());
        if constexpr (requires { endpoint.GetUser(); })
        {
            if (m_user)
            {
                m_user->SetText(endpoint.GetUser());
                m_password->SetText(endpoint.GetPassword());
            }
        }
    }

    // Of the name, the address or the port, in that order; empty when all is well. An address may stay empty while it was never
    // set.
    std::string_view FindRefusal() const;
    // The address and the login, and the page's own edits.
    bool AreWindows1252(std::initializer_list<const QWidget*> others) const;

    // The name, the address and the port; the page stores the login as its endpoint takes it.
    template <class Endpoint>
    void Store(Endpoint& endpoint) const
    {
        endpoint.SetName(m_name->GetText());
        endpoint.SetAddress(StoreAddress(m_address->GetText(), endpoint.GetAddress()));
        endpoint.SetPort(static_cast<uint16_t>(m_port->GetNumber()));
    }

private:
    CQVEdit* m_name;
    CQVEdit* m_address;
    CQVEdit* m_port;
    CQVEdit* m_user = nullptr;
    CQVEdit* m_password = nullptr;
    std::string m_storedAddress; // as the last Fill found it
};
