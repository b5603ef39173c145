// What an alarm panel or a mail alert writes, and to whom. Part of its gate, and under the automaton's lock like it.
#pragma once

#include "Alarm/LiveImage.h"
#include "System/Config/SettingsArchive.h"

#include <vector>

class CQVContact;
class CQVListContact;

class AlertMessage
{
public:
    struct TContact
    {
        CQVGUID guid;
        bool sendMail = false;
        bool sendSMS = false;
        const CQVContact* contact = nullptr; // from one ResolveContacts to the next
    };

    AlertMessage();

    const std::string& GetSubject() const { return m_subject; }
    void SetSubject(std::string_view subject) { m_subject = subject; }
    const std::string& GetMessage() const { return m_text; }
    void SetMessage(std::string_view text) { m_text = text; }
    std::vector<TContact>& GetContactList() { return m_contacts; }

    void ResolveContacts(const CQVListContact& addressBook); // drops those that are gone, or that get neither mail nor SMS

protected:
    ~AlertMessage() = default;

    void MoveContact(CQVGUID from, CQVGUID to);
    void ExchangeMessage(SettingsArchive& archive);
    void QueueMessages(std::span<const TLiveImage> images) const; // never waits for the network

private:
    std::string m_subject;
    std::string m_text;
    std::vector<TContact> m_contacts;
};
