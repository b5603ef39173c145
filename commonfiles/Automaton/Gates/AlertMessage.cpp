#include "Automaton/Gates/AlertMessage.h"

#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Site/QVContact.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Text/DateText.h"

AlertMessage::AlertMessage() : m_subject(Translate("[sujet]")), m_text(Translate("[message]")) {}

void AlertMessage::ResolveContacts(const CQVListContact& addressBook)
{
    for (TContact& entry : m_contacts)
        entry.contact = addressBook.FindByGUID(entry.guid);
    std::erase_if(m_contacts, [](const TContact& entry) { return !entry.contact || (!entry.sendMail && !entry.sendSMS); });
}

void AlertMessage::MoveContact(CQVGUID from, CQVGUID to)
{
    for (TContact& entry : m_contacts)
        entry.guid = entry.guid == from ? to : entry.guid;
}

void AlertMessage::ExchangeMessage(SettingsArchive& archive)
{
    archive.Section({"MESSAGE", "message"}, [&] {
        archive.Value({"SUBJECT", "subject"}, m_subject);
        archive.Value({"MESSAGE", "message"}, m_text);
        archive.Sections({"CONTACT", "contact"}, m_contacts.size(), [&](size_t index) {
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
    mail.SetSubject(m_subject);
    mail.SetText(m_text);
    sms.SetText(m_text);
    for (const TLiveImage& image : images)
        mail.AddAttachment(image.name + " - " + FormatDateTime(image.time, kDateFileNameMs, kInLocalTime) + ".jpg", image.jpeg);
    for (const TContact& entry : m_contacts)
    {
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
