/*
 * Holds the subject, text and contacts of an alert, and turns them into one mail and one SMS. The
 * getters and setters go through ReadDefault and WriteDefault, so an untouched default follows the
 * current language. Contacts are kept by GUID, and ResolveContacts finds the pointers that
 * QueueMessages needs, so it has to run after the list is loaded or edited and before an alert
 * goes out.
 */
#include "Automaton/Gates/AlertMessage.h"

#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Site/QVContact.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Text/DateText.h"

namespace
{

constexpr std::string_view kDefaultSubject = "[sujet]";
constexpr std::string_view kDefaultText = "[message]";

std::string ReadDefault(const std::string& stored, std::string_view french)
{
    return IsTranslationOf(stored, french) ? Translate(french) : stored;
}

void WriteDefault(std::string& stored, std::string_view french, std::string_view text)
{
    // Compares with what the getter returns, not with what is stored. If the French default is
    // stored and the current language is English, writing back the English default leaves the
    // French one, which still counts as a default.
    if (text != ReadDefault(stored, french))
        stored = text;
}

} // namespace

AlertMessage::AlertMessage() : m_subject(Translate(kDefaultSubject)), m_text(Translate(kDefaultText)) {}

std::string AlertMessage::GetSubject() const
{
    return ReadDefault(m_subject, kDefaultSubject);
}

void AlertMessage::SetSubject(std::string_view subject)
{
    WriteDefault(m_subject, kDefaultSubject, subject);
}

std::string AlertMessage::GetMessage() const
{
    return ReadDefault(m_text, kDefaultText);
}

void AlertMessage::SetMessage(std::string_view text)
{
    WriteDefault(m_text, kDefaultText, text);
}

void AlertMessage::ResolveContacts(const CQVListContact& addressBook)
{
    // Each pointer is looked up afresh before the erase tests it, so none from an earlier address
    // book is kept.
    for (TContact& entry : m_contacts)
        entry.contact = addressBook.FindByGUID(entry.guid);
    std::erase_if(m_contacts, [](const TContact& entry) { return !entry.contact || (!entry.sendMail && !entry.sendSMS); });
}

void AlertMessage::MoveContact(CQVGUID from, CQVGUID to)
{
    // Only the GUID changes here; the contact pointer stays as it was until the next
    // ResolveContacts.
    for (TContact& entry : m_contacts)
        entry.guid = entry.guid == from ? to : entry.guid;
}

void AlertMessage::ExchangeMessage(SettingsArchive& archive)
{
    archive.Section({"MESSAGE", "message"}, [&] {
        archive.Value({"SUBJECT", "subject"}, m_subject);
        archive.Value({"MESSAGE", "message"}, m_text);
        archive.Sections({"CONTACT", "contact"}, m_contacts.size(), [&](size_t index) {
            // Loading appends to whatever the list already holds, and the new entry has no contact
            // pointer until ResolveContacts runs.
            TContact& entry = archive.IsLoading() ? m_contacts.emplace_back() : m_contacts[index];
            archive.Value({"GUID", "identifier"}, entry.guid);
            archive.Value({"MAIL", "mail"}, entry.sendMail);
            archive.Value({"SMS", "sms"}, entry.sendSMS);
        });
    });
}

void AlertMessage::QueueMessages(std::span<const TLiveImage> images) const
{
    CQVMessage mail;
    CQVMessage sms;
    mail.SetSubject(GetSubject());
    mail.SetText(GetMessage());
    sms.SetSubject(GetSubject()); // not sent, but it names the message in the log and the journal
    sms.SetText(GetMessage());
    for (const TLiveImage& image : images)
        mail.AddAttachment(image.name + " - " + FormatDateTime(image.time, kDateFileNameMs, kInLocalTime) + ".jpg", image.jpeg);
    for (const TContact& entry : m_contacts)
    {
        // An entry loaded or added since the last ResolveContacts has a null contact and is
        // skipped.
        if (entry.contact && entry.sendMail)
            mail.AddReceiver(entry.contact->GetMail());
        if (entry.contact && entry.sendSMS)
            sms.AddReceiver(entry.contact->GetPhone());
    }
    if (CQVMail* sender = FindModule<CQVMail>("CQVMail"))
        sender->QueueMessage(mail);
    if (CQVSMS* sender = FindModule<CQVSMS>("CQVSMS"))
        sender->QueueMessage(sms);
}
