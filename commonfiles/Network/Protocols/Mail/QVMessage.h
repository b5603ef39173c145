// What an alert hands to the mail and SMS senders. A value without a lock: the senders queue copies.
// Receivers are mail addresses or phone numbers; an SMS carries only the text.
// No thread of its own; a copy belongs to whichever thread holds it.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVObject.h"

#include <vector>

class CQVMessage : public CQVObject
{
public:
    struct TReceiver
    {
        std::string address;
    };

    struct TPieceJointe
    {
        std::string fileName;
        CQVBuffer data;
    };

    CQVMessage() { SetGUID(NewGUID()); }

    std::string_view GetClassName() const override { return "CQVMessage"; }

    void SetSubject(std::string_view subject) { m_subject = subject; }
    const std::string& GetSubject() const { return m_subject; }
    void SetText(std::string_view text) { m_text = text; }
    const std::string& GetText() const { return m_text; }

    void AddReceiver(std::string_view address); // an empty address is ignored
    void AddAttachment(std::string_view fileName, ByteSpan data);
    const std::vector<TReceiver>& GetReceivers() const { return m_receivers; }
    const std::vector<TPieceJointe>& GetAttachments() const { return m_attachments; }

    // Both leave the GUID.
    void Clear() { CopyFrom({}); }
    void CopyFrom(const CQVMessage& other);

private:
    std::string m_subject;
    std::string m_text;
    std::vector<TReceiver> m_receivers;
    std::vector<TPieceJointe> m_attachments;
};
