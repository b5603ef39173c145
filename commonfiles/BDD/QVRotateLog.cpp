#include "BDD/QVRotateLog.h"

#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"

#include <array>

namespace
{

constexpr int32_t kLineSize = 128;
constexpr std::string_view kLineEnd = "\r\n";

} // namespace

bool CQVRotateLog::Open(std::string_view path, int32_t lineCount)
{
    // Close takes the same non-recursive mutex, so it must finish before the lock is taken here.
    Close();
    const std::lock_guard lock(m_mutex);
    m_round = 0;
    m_index = 1;
    m_size = lineCount;
    return lineCount > 0 && m_file.Open(path, CQVFile::kWrite | CQVFile::kCreate) && WriteHeader();
}

void CQVRotateLog::Write(std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    if (!m_file.IsOpen())
        return;
    WriteLine(m_index, FormatDateTime(GetCurrentFileTime(), kDateSlashedMs, kInLocalTime).append(1, '\t').append(text));
    // With a size of 3, the line at index 3 goes to byte 384, then the index returns to 1, past
    // the header, and the round rises by one.
    if (++m_index > m_size)
    {
        m_index = 1;
        ++m_round;
    }
    WriteHeader();
}

void CQVRotateLog::Close()
{
    const std::lock_guard lock(m_mutex);
    if (!m_file.IsOpen())
        return;
    WriteHeader();
    m_file.Close();
}

bool CQVRotateLog::WriteLine(int32_t number, std::string_view text)
{
    std::array<uint8_t, kLineSize> line;
    ByteWriter(line).FixedText(text, kLineSize - kLineEnd.size()).Text(kLineEnd);
    return m_file.WriteAllAt(int64_t{number} * kLineSize, line);
}

bool CQVRotateLog::WriteHeader()
{
    return WriteLine(0, Format(R"(<log length="%d" index="%d" size="%d" round="%d"/>)", kLineSize, m_index, m_size, m_round));
}
