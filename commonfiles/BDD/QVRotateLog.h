// A text log of fixed size: a ring of 128-byte lines behind a header line that says where the next one goes.
// The application owns one. While it is not open, Write and Close do nothing. Any thread may use it; its lock is a leaf.
#pragma once

#include "System/IO/QVFile.h"

#include <mutex>

class CQVRotateLog : public CQVObject
{
public:
    ~CQVRotateLog() override { Close(); }

    std::string_view GetClassName() const override { return "CQVRotateLog"; }

    // Begins an empty ring of that many lines, in place of whatever the file held.
    [[nodiscard]] bool Open(std::string_view path, int32_t lineCount);

    void Write(std::string_view text); // cut to 102 bytes
    void Close();

private:
    bool WriteLine(int32_t number, std::string_view text);
    bool WriteHeader();

    std::mutex m_mutex;
    CQVFile m_file;
    int32_t m_round = 0;
    int32_t m_index = 1;
    int32_t m_size = 0;
};
