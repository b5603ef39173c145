/*
 * Checks how threads stop, how crashes are reported, what the trace files hold, and how processor
 * load and disk attributes are read. The thread, crash and trace file tests build a CQVGlobal
 * first and a TestApp on it, so the application is destroyed before the registry it was given. The
 * load is measured on a real busy thread, while the disk is a function that answers from prepared
 * sectors.
 */
#include "monitor/MonitorTest.h"
#include "monitor/commonfiles/System/QVCPU.h"
#include "monitor/commonfiles/System/QVDebug.h"
#include "monitor/commonfiles/System/QVSmart.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "platform/Signals.h"

#include <csignal>
#include <future>
#include <sys/resource.h>

namespace Monitor
{

TEST(MonitorThread, StopThatOverrunsIsReportedAndStillAwaited)
{
    platform::TestClock clock;
    CQVGlobal registry;
    TestApp application(registry);
    std::atomic<int> steps = 0;
    // The first pass holds until crash code 15 is recorded, so Stop has to overrun. Later passes
    // fail the == 1 test and return at once, which lets the restarted thread count past 2.
    CQVThread thread("stuck", [&] { return ++steps == 1 && test::WaitUntil([&] { return application.lastCrash == 15; }); });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(test::WaitUntil([&] { return steps == 1; }));
    EXPECT_THAT(registry.GetThreads(), Contains(Field(&CQVGlobal::TThread::name, "stuck")));

    auto stop = std::async(std::launch::async, [&] { thread.Stop(); });
    // Stop blocks, so it runs on another thread while this one moves the clock. The clock advances
    // on every try, because the first 301 s may pass before Stop has begun to wait.
    EXPECT_TRUE(test::WaitUntil([&] { return clock.Advance(301s), application.lastCrash == 15; }));
    stop.wait();
    EXPECT_THAT(registry.GetThreads(), Not(Contains(Field(&CQVGlobal::TThread::name, "stuck"))));

    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(test::WaitUntil([&] { return steps > 2; }));
}

TEST(MonitorCrashDeathTest, FaultReachesTheHookOnceAndEndsTheProcess)
{
    if (platform::IsSanitizedBuild())
        GTEST_SKIP() << "the sanitizer has the signals";
    const auto crash = [](void (*fault)()) {
        const rlimit noCore{};
        setrlimit(RLIMIT_CORE, &noCore);
        CQVGlobal registry;
        TestApp application(registry);
        std::thread(fault).join();
    };
    // EXPECT_EXIT runs the crash in a child process, so the test itself survives. The pattern is
    // anchored at both ends, so a second report would not match.
    EXPECT_EXIT(crash([] { *static_cast<volatile int*>(nullptr) = 0; }), KilledBySignal(SIGSEGV), "^crash code 10;$");
    EXPECT_EXIT(crash([] { throw 1; }), KilledBySignal(SIGABRT), "^crash code 1;$");
    EXPECT_EXIT(crash([] { std::abort(); }), KilledBySignal(SIGABRT), "^crash code 6;$");
}

TEST(MonitorTrace, FiltersAndRows)
{
    const CQVDebug::TDebug entry{"a.cpp", 7, 1234, 0, LogLevel::Warning, "socket", "tcp <open> & b\r\nc\n"};
    // An exclusion only takes rows away: !close alone passes nothing, while !close| has an empty
    // alternative that matches. In tcp|!!open the exclusion of open outweighs the match of tcp.
    // The filter sees the text before the message too, with file and line only if DisplayFile is
    // set.
    const std::pair<CQVDebug::TSettings, bool> cases[] = {
        {{0}, false},
        {{1}, true},
        {{-1}, true},
        {{1, "all"}, true},
        {{1, "socket"}, true},
        {{1, "Socket"}, false},
        {{1, "", "udp|tcp"}, true},
        {{1, "", "tcp|!!open"}, false},
        {{1, "", "!close"}, false},
        {{1, "", "!close|"}, true},
        {{1, "", "[1234] - socket (warning) - "}, true},
        {{1, "", "a.cpp:7 : "}, false},
        {{1, "", "a.cpp:7 : ", true}, true},
    };
    for (const auto& [settings, passes] : cases)
        EXPECT_EQ(CQVDebug::FormatRow(entry, settings).has_value(), passes) << settings.Level << settings.Mask << settings.Filter;

    EXPECT_EQ(CQVDebug::FormatRow(entry, {.Level = 1, .DisplayFile = true, .DisplayDate = false}),
              "<tr class=\"warning\"><td>a.cpp:7</td><td class=center>[1234]</td><td class=center>warning</td>"
              "<td class=center>socket</td><td><code>tcp &lt;open&gt; & b</br>c</br></code></td></tr>\r\n");
    const std::string header = CQVDebug::GetFileHeader({});
    EXPECT_EQ(header.find("</head>") - header.find("<style"), 484u);
}

TEST(MonitorTrace, RollsOverListsThreadsAndLosesNothingAtTheEnd)
{
    const test::TempDir folder;
    {
        CQVGlobal registry;
        TestApp application(registry);
        registry.GetDebug().SetFileOutput({.Level = 1}, folder.Path("debug/"), "app V1");
        EXPECT_TRUE(test::WaitUntil([&] { return !std::ranges::empty(CQVFindFile(folder.Path("debug"), "threads-*.txt")); }));
        // Rows of 1 MiB make the trace roll over: row 9 is still in the first file and row 10 is
        // not. The files are read after the scope ends, when the last one has been closed.
        for (int i = 0; i < 12; ++i)
            LogError("system", "%d%s", i, std::string(1 << 20, 'x').c_str());
    }
    std::vector<std::string> files;
    for (const char* pattern : {"debug app V1 * n0.htm", "debug app V1 * n1.htm", "threads-*"})
        for (const auto& entry : CQVFindFile(folder.Path("debug"), pattern))
            files.push_back(test::ReadFile(folder.Path("debug/" + entry.name.Bytes())));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(Monitor::Contains(files[0], "<code>9x") && !Monitor::Contains(files[0], "<code>10x"));
    EXPECT_TRUE(Monitor::Contains(files[1], "<code>11x"));
    for (const std::string& file : {files[0], files[1]})
        EXPECT_TRUE(file.starts_with("<html><head>") && file.ends_with("</tr>\r\n</table></body></html>"));
    EXPECT_THAT(files[2], EndsWith("]\t\tCQVDebug\r\n"));
}

TEST(MonitorCPU, SeesABusyProcess)
{
    CQVCPU probe;
    probe.Start(50);
    const std::jthread burner([](std::stop_token stop) {
        while (!stop.stop_requested())
            ;
    });
    EXPECT_TRUE(test::WaitUntil([&] { return probe.GetMachineLoad() > 0 && probe.GetMachineLoad() <= 100; }));
}

TEST(MonitorSmart, ReadsIdentityAndThirtyAttributes)
{
    std::map<uint8_t, platform::AtaSector> sectors; // by the features register
    // ATA strings swap the two characters of each 16-bit word, so NS21 reads as SN12. Outer spaces
    // are trimmed and inner ones kept.
    std::ranges::copy("  oMed lX   "s, sectors[0].begin() + 54);
    std::ranges::copy("NS21"s, sectors[0].begin() + 20);
    // Both tables start at byte 2 with 12 bytes an entry. The threshold sector gets no ids here,
    // so thresholds are paired by position.
    const auto put = [&](size_t entry, std::array<uint8_t, 5> values, uint8_t threshold) {
        std::ranges::copy(values, sectors[0xD0].begin() + 2 + 12 * entry);
        sectors[0xD1][3 + 12 * entry] = threshold;
    };
    put(0, {194, 2, 0, 10, 9}, 20);
    put(1, {194, 2, 0, 0, 9}, 20); // an empty repeat
    put(2, {7, 0, 0, 50, 50}, 1);  // no status
    put(3, {9, 1, 0, 0, 0}, 0);    // blank
    put(29, {5, 0, 1, 100, 90}, 100);
    put(30, {1, 1, 1, 1, 1}, 99); // past the table

    std::vector<uint8_t> sent;
    const CQVSmart::AtaRunner disk = [&](const platform::NativeString&, platform::AtaCommand command) {
        sent.insert(sent.end(), {command.command, command.features});
        return sectors.contains(command.features) ? std::optional(sectors[command.features]) : std::nullopt;
    };
    const auto drive = CQVSmart::ReadSmart("/video", platform::NativeString("/dev/sda"), disk);
    ASSERT_TRUE(drive);
    // The first command finds no sector under 0xD8 and so gets no answer, yet reading goes on.
    // Without the thresholds under 0xD1, as below, there is no result.
    EXPECT_THAT(sent, ElementsAre(0xB0, 0xD8, 0xEC, 0, 0xB0, 0xD0, 0xB0, 0xD1));
    EXPECT_EQ(drive->model + '/' + drive->serial, "Model  X/SN12");
    EXPECT_THAT(drive->attributes, ElementsAre(FieldsAre(5, 100, 90, 100), FieldsAre(194, 10, 9, 20)));
    EXPECT_FALSE(drive->IsFailing());

    sectors.erase(0xD1);
    EXPECT_FALSE(CQVSmart::ReadSmart("/video", platform::NativeString("/dev/sda"), disk));
}

} // namespace Monitor
