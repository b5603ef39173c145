/*
 * Checks that a log filter's store settings and GUID survive SaveTVX and LoadTVX, and that the
 * loaded filter publishes its lines under that GUID.
 */
#include "Bubble/Filters/QVBubbleFilterLog.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "System/Config/QVTVX.h"

#include <gtest/gtest.h>

namespace
{

class PlainLog : public CQVBubbleFilterLog
{
public:
    void AuditLog(AuditEvent event, AuditArguments arguments) override
    {
        // Only the first argument becomes the text, so a call must pass at least one.
        AddLog(static_cast<int32_t>(event), arguments.begin()->GetText());
    }
};

TEST(LogFilter, PublishesUnderTheGUIDThatItWasSavedWith)
{
    PlainLog saved;
    saved.GetStoreSettings() = {false, 60, 100, "/logs"};
    CQVTVX tree;
    saved.SaveTVX(tree);
    const CQVGUID guid = saved.NewGUID();
    // Saves into the same tree again, so that the load must find the new GUID.
    saved.SaveTVX(tree);

    PlainLog log;
    log.LoadTVX(tree);
    EXPECT_EQ(log.GetStoreSettings(), saved.GetStoreSettings());
    EXPECT_EQ(log.GetOutput(0)->GetStreamGUID(), guid);

    ASSERT_TRUE(log.Start());
    log.AuditLog(AuditEvent::StreamStarted, {"Cam"});
    CQVBubbleLog line;
    ASSERT_TRUE(log.GetOutput(0)->ReadLast(line));
    EXPECT_EQ(line.GetSourceGUID(), guid);
    EXPECT_EQ(line.GetEventCode(), 201);
    EXPECT_EQ(line.GetText(), "Cam");
    log.Stop();
}

} // namespace
