// Collects what is logged while it lives, as rows like "system (error) - text\r\n". One at a time.
#pragma once

#include "System/Log/QVDebug.h"

namespace test
{

class LogCapture
{
public:
    explicit LogCapture(LogLevel level = LogLevel::Info, std::string mask = {})
    {
        const CQVDebug::TSettings settings{static_cast<uint32_t>(level), std::move(mask), {}, false, false, false};
        CQVDebug::Instance().SetViewOutput(true, &m_view, &settings);
        CQVDebug::Instance().Start();
    }

    ~LogCapture()
    {
        CQVDebug::Instance().Stop();
        CQVDebug::Instance().SetViewOutput(false, nullptr, nullptr);
    }

    // Everything logged before this call.
    std::string Text() const
    {
        CQVDebug::Instance().Flush();
        return m_view.Get();
    }

    bool Contains(std::string_view text) const { return Text().find(text) != std::string::npos; }

    size_t Count(std::string_view text) const
    {
        size_t count = 0;
        const std::string all = Text();
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

private:
    CQVDebug::TViewBuffer m_view;
};

} // namespace test
