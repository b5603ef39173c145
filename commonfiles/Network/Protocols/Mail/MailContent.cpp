#include "Network/Protocols/Mail/MailContent.h"

#include "System/Encoding.h"
#include "System/Text/DateText.h"
#include "System/Text/Text.h"

#include <array>

namespace
{

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kBase64LineLength = 76;
const std::string kBoundary = "2R7K4W9T1B6X3N8D5Z0F2G7H4J9U1S6V3Y580246";

// The odd spellings here and in AppendAttachment are what receivers have always been sent.
constexpr std::string_view kTextHeader =
    "Content-Type: text/plain; charset=ISO-8859-1;\r\nContent-Tranfer-Encoding: 7bit\r\n\r\n";

struct ContentType
{
    std::string_view extension;
    std::string_view type;
};

constexpr std::array kContentTypes{ContentType{".jpg", "image/jpeg"}, ContentType{".gif", "image/gif"},
                                   ContentType{".mpg", "video/mpeg"}, ContentType{".mpeg", "video/mpeg"},
                                   ContentType{".avi", "video/avi"},  ContentType{".htm", "text/html"},
                                   ContentType{".txt", "text/plain"}};

void AppendLine(std::string& content, std::string_view line)
{
    content.append(line).append(kLineEnd);
}

void AppendHeader(std::string& content, std::string_view header)
{
    AppendLine(content, StripLineEnds(header));
}

// "Sun, 3 Jan 2027 08:05:09 GMT"
std::string FormatMailDate(uint64_t time)
{
    return ReplaceAll(FormatDateTime(time, kDateHttp, kInUtc), ", 0", ", ");
}

std::string ListReceivers(const CQVMessage& message)
{
    std::string list;
    for (const auto& receiver : message.GetReceivers())
        list += receiver.address + ", ";
    return std::string(TrimRight(list, ", "));
}

void AppendText(std::string& content, std::string_view text)
{
    const std::string lines = "\n" + ReplaceAll(ReplaceAll(text, kLineEnd, "\n"), "\r", "\n");
    content += kTextHeader;
    AppendLine(content, ReplaceAll(ReplaceAll(lines, "\n.", "\n..").substr(1), "\n", kLineEnd));
}

void AppendAttachment(std::string& content, const CQVMessage::TPieceJointe& attachment)
{
    content += "\r\n--" + kBoundary + "\r\nContent-Type: ";
    content += GetContentType(attachment.fileName);
    content += ";\r\n name=\"" + ReplaceAll(StripLineEnds(attachment.fileName), "\"", "") + "\"\r\n";
    content += "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachement\r\n\r\n";

    const std::string encoded = Base64Encode(attachment.data);
    for (size_t start = 0; start < encoded.size(); start += kBase64LineLength)
        AppendLine(content, std::string_view(encoded).substr(start, kBase64LineLength));
}

} // namespace

std::string StripLineEnds(std::string_view text)
{
    std::string stripped(text);
    std::erase_if(stripped, [](char c) { return c == '\r' || c == '\n'; });
    return stripped;
}

std::string_view GetContentType(std::string_view fileName)
{
    for (const auto& [extension, type] : kContentTypes)
    {
        if (Contains(fileName, extension) || Contains(fileName, MakeUpperLatin1(extension)))
            return type;
    }
    return "application/octet-stream";
}

std::string ComposeMail(const CQVMessage& message, const MailSettings& settings, uint64_t time)
{
    std::string content;
    AppendHeader(content, "Date: " + FormatMailDate(time));
    AppendHeader(content, "From: " + settings.senderName + "<" + settings.senderAddress + ">");
    AppendHeader(content, "Subject: " + message.GetSubject());
    AppendHeader(content, "To: " + ListReceivers(message));
    if (message.GetAttachments().empty())
    {
        AppendText(content, message.GetText());
        return content;
    }

    content += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"" + kBoundary + "\"\r\n\r\n";
    AppendLine(content, "--" + kBoundary);
    AppendText(content, message.GetText());
    for (const auto& attachment : message.GetAttachments())
        AppendAttachment(content, attachment);
    AppendLine(content, "--" + kBoundary + "--");
    return content;
}
