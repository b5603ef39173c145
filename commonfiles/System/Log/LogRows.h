// The texts of the diagnostic log. The line of a crash is written from a signal handler, so none of this locks or allocates by
// itself: it appends to a sink, which is a std::string or a FixedText, and does its own date arithmetic.
// Any thread, the failing one included.
#pragma once

#include "System/Log.h"

#include <array>

namespace logging
{

// A text on the stack; what does not fit is dropped.
template <size_t Capacity>
class FixedText
{
public:
    // copy returns how many bytes it took, at most the space left, so m_size never passes Capacity
    // and a full text ignores further appends.
    void append(std::string_view text) { m_size += text.copy(m_text.data() + m_size, Capacity - m_size); }
    const char* c_str() const { return m_text.data(); }
    operator std::string_view() const { return {m_text.data(), m_size}; }

private:
    // One byte more than Capacity, zeroed and never written by append, so c_str() is terminated
    // even when the text is full.
    std::array<char, Capacity + 1> m_text{};
    size_t m_size = 0;
};

using ShortText = FixedText<31>;

// Appends the texts from left to right. Each must convert to std::string_view, so a number has to
// go through Decimal first.
template <class Sink, class... Texts>
void Append(Sink& sink, const Texts&... texts)
{
    (sink.append(std::string_view(texts)), ...);
}

ShortText Decimal(uint64_t number, size_t leastDigits = 1);
ShortText LevelName(LogLevel level);
ShortText RowDate(int64_t localMs);  // "01/03/2014 12:00:00, 007"
ShortText FileDate(int64_t localMs); // "2014_03_01_12h00m00s"

// Three bools padded to four bytes: a size that std::atomic can load in one instruction on common
// processors, which HtmlLogFile needs, as its signal handler path reads the columns too.
struct alignas(4) Columns
{
    bool file = false;
    bool date = true;
    bool thread = true;
};

// Owns no text: the views must outlive the row, which in practice means the log entry it was made
// from.
struct Row
{
    std::string_view file;
    uint32_t line = 0;
    int64_t localMs = 0; // since 1970, counted in local time
    uint32_t threadId = 0;
    LogLevel level = LogLevel::Error;
    std::string_view category;
    std::string_view text;
};

// The tr classes are the texts of LevelName, which AppendHtmlRow writes as the row's class. A
// level renamed in one place only loses its colour.
inline constexpr std::string_view kHtmlStyle =
    R"(<style type="text/css">@charset "iso-8859-1";)"
    "body {background-color: #DDDDDD; font-family: Helvetica, Verdana, Arial, Serif; font-size: 16px; color: #000000;} "
    "td.title { text-align: center;   font-weight: bold;  background:#000000;  color:#FFFFFF;} "
    "td.center { text-align: center;} "
    "tr.error { color: #000000; background:#FF0000;} "
    "tr.warning { color: #000000; background:#FFFF00; } "
    "tr.info { color: #000000; background:#B0B0B0; } "
    "tr.debug { color: #000000; background:#FFFFFF;}</style>";

// Closes the tags that AppendHtmlHeader leaves open, so it must follow any change there.
inline constexpr std::string_view kHtmlFooter = "</table></body></html>";

// The optional columns come in the same order as in AppendHtmlRow, and the tests must match, or
// cells end up under the wrong title.
template <class Sink>
void AppendHtmlHeader(Sink& sink, Columns columns)
{
    Append(sink, "<html><head><title>Debug</title>", kHtmlStyle, R"(</head><body><table border="1" width="100%"><tr>)");
    if (columns.file)
        Append(sink, R"(<td class="title">File</td>)");
    if (columns.date)
        Append(sink, R"(<td class="title" width="200">Date</td>)");
    if (columns.thread)
        Append(sink, R"(<td class="title" width="80">Thread</td>)");
    Append(sink, R"(<td class="title" width="80">Level</td>)", R"(<td class="title" width="80">Type</td>)",
           R"(<td class="title" width="50%">Info</td></tr>)");
}

// Copies the text up to each special character, then its replacement. A "\r\n" pair counts as one
// break: "x<1\r\ny" becomes "x&lt;1</br>y".
template <class Sink>
void AppendEscaped(Sink& sink, std::string_view text)
{
    for (size_t special; (special = text.find_first_of("<>\r\n")) != std::string_view::npos;)
    {
        Append(sink, text.substr(0, special), text[special] == '<' ? "&lt;" : text[special] == '>' ? "&gt;" : "</br>");
        text.remove_prefix(special + (text.substr(special).starts_with("\r\n") ? 2 : 1));
    }
    Append(sink, text);
}

template <class Sink>
void AppendHtmlRow(Sink& sink, const Row& row, Columns columns)
{
    // A number outside the enum has no style, so its row gets no class; LevelName still shows it,
    // as "level7" for 7.
    if (row.level <= LogLevel::Debug)
        Append(sink, "<tr class=\"", LevelName(row.level), "\">");
    else
        Append(sink, "<tr>");
    if (columns.file)
        Append(sink, "<td>", row.file, ":", Decimal(row.line), "</td>");
    if (columns.date)
        Append(sink, "<td>", RowDate(row.localMs), "</td>");
    if (columns.thread)
        Append(sink, "<td class=center>[", Decimal(row.threadId), "]</td>");
    Append(sink, "<td class=center>", LevelName(row.level), "</td><td class=center>", row.category, "</td><td><code>");
    AppendEscaped(sink, row.text);
    Append(sink, "</code></td></tr>");
}

// Gives, with the default columns, "01/03/2014 12:00:00, 007 - [42] - socket (warning) - text".
// The filters of the outputs search this form, so a change here changes what they match.
template <class Sink>
void AppendTextRow(Sink& sink, const Row& row, Columns columns)
{
    if (columns.file)
        Append(sink, row.file, ":", Decimal(row.line), " : ");
    if (columns.date)
        Append(sink, RowDate(row.localMs), " - ");
    if (columns.thread)
        Append(sink, "[", Decimal(row.threadId), "] - ");
    Append(sink, row.category, " (", LevelName(row.level), ") - ", row.text, "\r\n");
}

} // namespace logging
