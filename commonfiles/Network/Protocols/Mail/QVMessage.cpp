#include "Network/Protocols/Mail/QVMessage.h"

void CQVMessage::AddReceiver(std::string_view address)
{
    if (!address.empty())
        m_receivers.push_back({std::string(address)});
}

void CQVMessage::AddAttachment(std::string_view fileName, ByteSpan data)
{
    m_attachments.push_back({std::string(fileName), CQVBuffer(data)});
}

void CQVMessage::CopyFrom(const CQVMessage& other)
{
    m_subject = other.m_subject;
    m_text = other.m_text;
    m_receivers = other.m_receivers;
    m_attachments = other.m_attachments;
}
