// The formats that tills speak, and how one XML document of each becomes a ticket. No locks: one thread uses a reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CQVXMLNode;

// The numbers are stored.
enum class TillProtocol : int32_t
{
    RawText,
    Strator,
    Magic,
    Tacticash,
    Pharmagest
};

struct TTillEvent
{
    int32_t type; // of the input that it pulses
    std::string_view text;
};

struct TTillFormat
{
    TillProtocol protocol;
    std::string_view branchName; // of each of its inputs in the configuration tree
    std::string_view elementName;
    std::span<const TTillEvent> events; // one input each, in this order
};

std::span<const TTillFormat> GetXmlTillFormats();

struct TTicket
{
    std::string text;
    bool isNew = true; // false for a further part of the ticket before it
    std::optional<int32_t> eventType;
    std::string details; // for the log
};

class TillDocumentReader
{
public:
    // `document` is as the till sent it, in the encoding that it declares. Nothing for one that does not parse or is of another
    // format.
    std::optional<TTicket> Read(TillProtocol protocol, std::string_view document);

private:
    std::optional<TTicket> ReadMagic(const CQVXMLNode& document, std::string_view rootName, std::span<const TTillEvent> events);

    std::string m_previousId;
};

// What a Pharmagest till expects after each document.
std::string MakePharmagestAnswer(bool taken);
