// What an alarm panel or a mail alert writes, and to whom. Part of its gate, and under the automaton's lock like it.
// A new message holds the default subject and text in the language of the day it was made, and is stored so. Until someone
// writes their own, the default is read, shown and sent in the current language; setting the text that is read back keeps what
// is stored, so that looking at a page changes no file.
// No thread of its own: the automaton's thread and the windows use it in turn, under that lock.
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

    std::string GetSubject() const;
    void SetSubject(std::string_view subject);
    std::string GetMessage() const;
    void SetMessage(std::string_view text);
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
