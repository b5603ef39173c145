/*
 * Rows go to one open file at a time: the first row creates it, the row that carries it past the
 * limit closes it, and the row after that starts the next number. CreateNext serves both the
 * ordinary path and WriteLastWords, so what it does must stay fit for a signal handler: no heap,
 * no lock.
 */
#include "System/Log/HtmlLogFile.h"

#include "System/NativeText.h"
#include "platform/Poll.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace logging
{
namespace
{

constexpr off_t kLargestFile = 10 * 1024 * 1024;
constexpr uint32_t kRetryPauseMs = 5'000;
constexpr size_t kLongestStackText = 2047;

} // namespace

void WriteToDescriptor(int descriptor, std::string_view text)
{
    while (!text.empty())
    {
        const ssize_t written = platform::RetryOnSignal([&] { return ::write(descriptor, text.data(), text.size()); });
        if (written <= 0)
            return;
        text.remove_prefix(written);
    }
}

void HtmlLogFile::SetLocation(std::string_view directory, std::string_view applicationName, std::string_view version)
{
    Close();
    std::string tail;
    Append(tail, " ", applicationName, " V", version, ".htm");
    m_name.Set({ToNative(JoinPath(directory, "debug n")).Bytes(), ToNative(tail).Bytes()});
    m_pauseAfterFailure = {};
}

void HtmlLogFile::RestartNumbering()
{
    m_nextNumber = 0;
}

void HtmlLogFile::Write(const Row& row)
{
    // While no file can be opened, rows are dropped, not kept for later.
    if (m_descriptor < 0 && !Open(row.localMs))
        return;
    std::string html;
    AppendHtmlRow(html, row, m_columns);
    WriteToDescriptor(m_descriptor, html);
    // O_APPEND leaves the offset at the end of the file after a write, so this reads the file's
    // size.
    if (::lseek(m_descriptor, 0, SEEK_CUR) > kLargestFile)
        Close();
}

// The warning is itself a row for this file: without the pause, each failure would cause the next.
bool HtmlLogFile::Open(int64_t localMs)
{
    if (!m_pauseAfterFailure.IsExpired())
        return false;
    if (CreateNext(localMs) >= 0)
        return true;
    // Taken before the calls below can change errno. CreateNext has counted the number up even
    // though it failed, hence the "- 1" in the message.
    const int error = errno;
    m_pauseAfterFailure.Start(kRetryPauseMs);
    const std::string head = FromNative(platform::NativeString(m_name.Get().head));
    QV_WARNING("storage", "failed to create log file '%s%u' : %d", head.c_str(), m_nextNumber - 1, error);
    return false;
}

int HtmlLogFile::CreateNext(int64_t localMs)
{
    const Name& name = m_name.Get();
    FixedText<PATH_MAX> path;
    Append(path, name.head, Decimal(m_nextNumber++), " ", FileDate(localMs), name.tail);
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0)
        return descriptor;

    FixedText<kLongestStackText> header;
    AppendHtmlHeader(header, m_columns);
    WriteToDescriptor(descriptor, header);
    // Set only after the header is written: a crash before this line makes WriteLastWords create a
    // file of its own.
    m_descriptor = descriptor;
    return descriptor;
}

void HtmlLogFile::WriteLastWords(const Row& row)
{
    int descriptor = m_descriptor;
    if (descriptor < 0)
        descriptor = CreateNext(row.localMs);
    // If CreateNext failed, the descriptor is -1 and the write simply fails.
    FixedText<kLongestStackText> html;
    AppendHtmlRow(html, row, m_columns);
    WriteToDescriptor(descriptor, html);
}

void HtmlLogFile::Close()
{
    // The exchange comes before the footer, so that last words arriving from now on go to a new
    // file and not behind the closing tags.
    const platform::Descriptor file(m_descriptor.exchange(platform::kNoDescriptor));
    if (file)
        WriteToDescriptor(file.Get(), kHtmlFooter);
}

} // namespace logging
