// Writes JPEG frames, as they come, into an AVI file with one Motion-JPEG stream (libavformat).
// Nothing is logged: the callers do. It belongs to the thread that writes the file.
#pragma once

#include "System/Buffer/Bytes.h"
#include "System/QVObject.h"

#include <cstdint>
#include <memory>
#include <string>

class CQVAvi : public CQVObject
{
public:
    enum class Mode
    {
        Write = 1,
        Read = 2 // only checks that the file holds Motion-JPEG, and learns its size
    };

    CQVAvi();
    ~CQVAvi() override;
    std::string_view GetClassName() const override { return "CQVAvi"; }

    [[nodiscard]] bool Open(const std::string& path, Mode mode);

    // May be called at any time up to Close, and stays for the next file. The file holds the period in microseconds.
    void SetFramePeriod(int milliseconds) { SetFramePeriodUs(static_cast<int64_t>(milliseconds) * 1000); }
    void SetFramePeriodUs(int64_t microseconds) { m_framePeriodUs = microseconds; }

    // The first frame gives the stream its size.
    [[nodiscard]] bool WriteFrame(ByteSpan jpeg);

    // False when the file could not be completed.
    bool Close();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetFrameCount() const { return m_frameCount; }

private:
    class Writer;

    bool ReadHeader(const std::string& path);

    std::unique_ptr<Writer> m_writer;
    int64_t m_framePeriodUs = 200'000;
    int m_width = 0;
    int m_height = 0;
    int m_frameCount = 0;
};
