// What the tests of the stream endpoints share: a device on loopback, a clock that they can move, and a reader of bubbles.
#pragma once

#include "Periphs/QVPeriphBasic.h"
#include "System/App/Audit.h"
#include "support/App/TestApp.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

// Keeps all that a distributor publishes, which itself holds only the last second.
class BubbleCollector
{
public:
    explicit BubbleCollector(const CQVFluxBasic& flux) : m_source(flux.GetDistributor())
    {
        m_source->SetMaxAge(0);
        m_source->SetMaxCount(0);
    }

    const std::vector<CQVBubble>& Get()
    {
        for (CQVBubble bubble; m_source->ReadNext(bubble, m_cursor);)
            m_bubbles.push_back(bubble);
        return m_bubbles;
    }

    [[nodiscard]] bool WaitFor(size_t count)
    {
        return test::WaitUntil([&] { return Get().size() >= count; });
    }

    std::vector<std::string> GetPayloads()
    {
        std::vector<std::string> payloads;
        for (const CQVBubble& bubble : Get())
            payloads.emplace_back(AsText(bubble.GetPayload()));
        return payloads;
    }

private:
    DistributorPtr m_source;
    CQVRingCursor m_cursor;
    std::vector<CQVBubble> m_bubbles;
};

class LoopbackDevice : public CQVPeriphBasic
{
public:
    LoopbackDevice() { SetAddress("127.0.0.1"); }
    using CQVPeriphBasic::Attach;
};

class EndpointTest : public testing::Test
{
protected:
    explicit EndpointTest(platform::TestClock::Mode mode = platform::TestClock::Mode::Running) : m_clock(mode) {}

    [[nodiscard]] bool WaitForLog(std::string_view text)
    {
        return test::WaitUntil([&] { return m_log.Contains(text); });
    }

    [[nodiscard]] bool WaitForAudits(AuditEvent event, size_t count)
    {
        return test::WaitUntil([&] { return m_app.CountAudits(event) >= count; });
    }

    // Lets time fly, a second at a time, until the condition holds.
    [[nodiscard]] bool HurryUntil(const std::function<bool()>& condition)
    {
        return test::WaitUntil([&] {
            if (condition())
                return true;
            m_clock.Advance(std::chrono::seconds(1));
            return false;
        });
    }

    // The least that a splitter takes for a picture.
    static std::string FakeJpeg(std::string_view content) { return Bytes({0xFF, 0xD8}).append(content) + Bytes({0xFF, 0xD9}); }
    static std::string Bytes(std::initializer_list<uint8_t> values) { return {values.begin(), values.end()}; }

    test::TestApp m_app;
    test::LogCapture m_log;
    platform::TestClock m_clock;
    LoopbackDevice m_device;
};
