/*
 * Runs the monitor's settings, daily journal, message readers, watchdog, restart bookkeeping and
 * process control against inputs at their limits. The settings and journal tests use real files in
 * a temporary folder, and the process test a real child. The restart tests drive one
 * CQVWatchedPrograms through a long sequence in which a result depends on the calls before it, so
 * their lines can't be reordered.
 */
#include "monitor/Applications/QVMessages.h"
#include "monitor/MonitorTest.h"
#include "monitor/QVParams.h"
#include "monitor/Watchdog/QVWatchdog.h"
#include "monitor/commonfiles/Text/QVJSON.h"
#include "platform/Environment.h"

#include <filesystem>

namespace Monitor
{

TEST(MonitorParams, MissingFileIsWrittenAndAnUnreadableOneIsLeftAlone)
{
    const test::TempDir folder;
    const std::string path = folder.Path("config.ini");
    EXPECT_FALSE(CQVParams().Load(path));
    const std::string written = test::ReadFile(path);
    EXPECT_THAT(
        written,
        StartsWith(
            "[config]\r\nport=8008\r\nallowed-origins=\r\nmax-connections=64\r\nmax-connections-per-address=32\r\n[ntp]\r\n"
            "enabled=1\r\naddress=pool.ntp.org\r\nport=123\r\n"));
    EXPECT_THAT(written, HasSubstr("time-keep-alert=2592000\r\n"));
    // There is one equals sign for each key, so a new setting, or a default with '=' in it,
    // changes this count.
    EXPECT_EQ(std::ranges::count(written, '='), 28);

    constexpr uintmax_t kTooBigToRead = uintmax_t{1} << 31; // permissions would not stop root
    // At 2^31 bytes the file is one byte longer than a signed 32-bit size can hold, and Load
    // fails. The size must stay the same, since writing defaults over a file that exists would
    // lose the user's settings.
    std::filesystem::resize_file(path, kTooBigToRead);
    EXPECT_FALSE(CQVParams().Load(path));
    EXPECT_EQ(std::filesystem::file_size(path), kTooBigToRead);
}

TEST(MonitorParams, ValuesNeverWrap)
{
    const test::TempDir folder;
    test::WriteFile(folder.Path("config.ini"), "[config]\n; comment\nport=70000\n[ntp]\nport=1123x\nperiod=-1\n"
                                               "[parameters]\ntime-watchdog=5000000\nthreshold-low-temp-down=-5\ncpu-t2=7\n");
    CQVParams params;
    ASSERT_TRUE(params.Load(folder.Path("config.ini")));
    // A port of 70000 doesn't fit 16 bits and gives the default 8008, not the 4464 that wrapping
    // would leave. 1123x is read up to the x. time-watchdog and cpu-t2 come out a thousand times
    // larger than written, so 5000000 becomes 5'000'000'000, which needs 64 bits.
    EXPECT_THAT((std::array<int64_t, 6>{params.port, params.ntpPort, params.ntpPeriod, params.timeWatchdog,
                                        params.thresholdLowTempDown, params.cpu.t2}),
                ElementsAre(8008, 1123, 86'400'000, 5'000'000'000, -5, 7000));
}

TEST(MonitorJournal, DaysEndWithAFooterAndOldOnesGo)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    clock.SetWallTimeMs(platform::FromLocal({2024, 7, 31, 12}));
    const test::TempDir folder;
    for (const char* name : {"2023-01-05.html", "2024-07-01.html", "2024-07-02.html", "2024-07-03.html", "2000-notes.html"})
        test::WriteFile(folder.Path(name), "old");
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : CQVFindFile(folder.Path()))
            names.push_back(entry.name.Bytes());
        return names;
    };

    CQVDateLog journal;
    journal.Open(folder.Path());
    // On 31 July the file dated 30 days earlier is gone and the one 29 days earlier stays.
    // 2000-notes.html stays too, as its name merely begins like a date. ElementsAre also compares
    // the order, so the listing must come sorted by name.
    EXPECT_THAT(files(), ElementsAre("2000-notes.html", "2024-07-02.html", "2024-07-03.html", "2024-07-31.html"));
    journal.Add(0, "first");
    journal.Close();
    // A row added while the journal is closed is dropped. The text expected below also shows that
    // reopening on the same day continues the file, with no footer or second header between the
    // rows.
    journal.Add(0, "closed");
    journal.Open(folder.Path());
    journal.Add(42, "a<b>&");
    clock.Advance(24h);
    journal.Add(0, "next day");

    EXPECT_THAT(files(), ElementsAre("2000-notes.html", "2024-07-03.html", "2024-07-31.html", "2024-08-01.html"));
    EXPECT_THAT(test::ReadFile(folder.Path("2024-07-31.html")),
                EndsWith("<th>Log</th></tr>\r\n<tr><td>31/07/2024 12:00:00.000</td><td>0</td><td>first</td></tr>\r\n"
                         "<tr><td>31/07/2024 12:00:00.000</td><td>42</td><td>a&lt;b&gt;&amp;</td></tr>\r\n"
                         "</table>\r\n</body>\r\n</html>\r\n"));
    EXPECT_THAT(test::ReadFile(folder.Path("2024-08-01.html")), AllOf(StartsWith("<!DOCTYPE html>\r\n"), HasSubstr("next day")));
}

TEST(MonitorMessages, CountsAndLengthsAreNotTrusted)
{
    // The first four bytes are a little-endian count, here 2147483647 with no entry behind it, and
    // the list must still come out empty.
    EXPECT_THAT(ReadStreams("\xFF\xFF\xFF\x7F"s, 2), IsEmpty());
    EXPECT_THAT(ReadStores("\xFF\xFF\xFF\xFF"s + std::string(200, '\0'), 5), IsEmpty());
    // The count is again too large, but one entry is there: a path of length 1 and eight bytes of
    // size. The single byte left over is too short for the usage, which stays 0, and the entry is
    // kept.
    EXPECT_THAT(ReadDisks("\xFF\xFF\xFF\x7F\1\0\0\0/\5\0\0\0\0\0\0\0\6"s, 3),
                ElementsAre(AllOf(Field(&TAppDisk::path, "/"), Field(&TAppDisk::size, 5), Field(&TAppDisk::usage, 0))));

    // The length before the name is 0xFFFFFFFC, or -4 when signed. The id read before it is kept,
    // the name stays the one passed in, and the version isn't taken from the bytes that follow.
    const TApp app = ReadIdentification("\0\0\0\0\7\0\0\0\3\0\0\0\xFC\xFF\xFF\xFFname...."s, {.name = "known"});
    EXPECT_EQ(std::tuple(app.id, app.name, app.version.value), std::tuple(7u, "known"s, 0u));
    EXPECT_EQ(ReadDescriptor("\1\0\0\0\7\0\0\0"s).processid, 0u);
    EXPECT_FALSE(IsGoodPing("\0\0\0"s));
}

TEST(MonitorWatchdog, EndsWhenItsProgramNeverComes)
{
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    TestJournal journal;
    CQVWatchedPrograms watched(journal);
    CQVWatchdog watchdog(journal, watched, 7, {platform::GetProcessId(), {platform::GetUserId()}});
    // With the clock frozen, no timeout can pass between Start and the first check, however slow
    // the machine is.
    ASSERT_TRUE(watchdog.Start());
    EXPECT_FALSE(watchdog.HasEnded());
    clock.Advance(30s);
    EXPECT_TRUE(test::WaitUntil([&] { return watchdog.HasEnded(); }));
}

// A program that keeps failing is started less and less often, and the journal says so when it begins and when it ends.
TEST(MonitorWatchdog, FailingStartsAreTriedAgainLaterAndLater)
{
    TestJournal journal;
    CQVWatchedPrograms watched(journal);
    const CQVWatchedPrograms::TKey server{1000, "/opt/tovu/tovuserver start"};
    const auto lines = [&](std::string_view text) {
        const std::string all = journal.Text();
        size_t count = 0;
        for (size_t at = all.find(text); at != all.npos; at = all.find(text, at + 1))
            ++count;
        return count;
    };

    watched.NoteRegistered(server, 40);
    EXPECT_EQ(watched.PlanRestart(server, 40), 0) << "a program that has run for long is started again at once";
    EXPECT_FALSE(watched.IsFailing(server));
    std::vector<int64_t> delays;
    // Each attempt reports no process and ENOENT, the error 2 of the journal line. The delay
    // doubles from 10 s; after 160 s it would be 320 s but is held at 300 s.
    for (int attempt = 0; attempt < 7; ++attempt)
        delays.push_back(watched.NoteStart(server, std::nullopt, ENOENT).value_or(-1));
    EXPECT_THAT(delays, ElementsAre(10'000, 20'000, 40'000, 80'000, 160'000, 300'000, 300'000));
    EXPECT_TRUE(watched.IsFailing(server));
    EXPECT_EQ(lines("could not be started : error 2 : started again in 10 s"), 1u);

    EXPECT_EQ(watched.NoteStart(server, 41, 0), std::nullopt);
    EXPECT_EQ(watched.NoteEndBeforeRegistering(server, 41), 300'000) << "as long as the next start would wait";
    // This turns the early end into the eighth failure, after the seven above, and the journal
    // gives that number below.
    watched.NoteNoRegistration(server);
    EXPECT_EQ(watched.NoteStart(server, 42, 0), std::nullopt);
    const uint64_t mark = watched.MarkRegistrations();
    EXPECT_EQ(watched.FindRegistrationSince(server, mark), std::nullopt);
    watched.NoteRegistered(server, 42);
    EXPECT_EQ(watched.FindRegistrationSince(server, mark), 42u);
    EXPECT_EQ(lines("runs again"), 0u) << "not before it has answered";
    watched.NoteHealthy(server);
    watched.NoteHealthy(server);
    EXPECT_EQ(lines("'/opt/tovu/tovuserver start' runs again after 8 failed starts"), 1u);
    EXPECT_FALSE(watched.IsFailing(server));

    // One that registers and dies before it answers begins an episode of its own; one that has answered is started at once.
    EXPECT_EQ(watched.PlanRestart(server, 42), 0);
    EXPECT_EQ(watched.NoteStart(server, 43, 0), std::nullopt);
    watched.NoteRegistered(server, 43);
    // Process 43 registered, but no NoteHealthy followed, so its end counts as a failure. The
    // delay is 10 s again, not 300 s, because NoteHealthy closed the earlier episode.
    EXPECT_EQ(watched.PlanRestart(server, 43), 10'000);
    EXPECT_EQ(lines("ended before it answered : started again in 10 s"), 1u);
    EXPECT_EQ(lines("started again in"), 2u) << "one line for each episode";
}

// A start whose process hands over to another and exits, as a program that forks does, succeeds when the other registers: nothing
// fails, and the registration still counts once that process has unregistered. Only when none comes is the start a failure.
TEST(MonitorWatchdog, AStartSucceedsWhenAnotherProcessRegistersInItsPlace)
{
    TestJournal journal;
    CQVWatchedPrograms watched(journal);
    const CQVWatchedPrograms::TKey server{1000, "/opt/tovu/tovuserver start"};
    const CQVWatchedPrograms::TKey other{1000, "/opt/tovu/tovuserver start -x"};
    const auto status = [&] {
        CQVJSONNode list(CQVJSONNode::Type::Array);
        watched.Describe(list);
        std::string text = list.Serialize();
        std::erase_if(text, [](char letter) { return std::isspace(static_cast<unsigned char>(letter)); });
        return text;
    };

    watched.NoteRegistered(server, 40);
    const uint64_t mark = watched.MarkRegistrations();
    EXPECT_EQ(watched.PlanRestart(server, 40), 0);
    EXPECT_EQ(watched.NoteStart(server, 41, 0), std::nullopt);
    // These 10 s are time for another process to register, not a penalty, so the program isn't
    // failing yet.
    EXPECT_EQ(watched.NoteEndBeforeRegistering(server, 41), 10'000);
    EXPECT_FALSE(watched.IsFailing(server));
    EXPECT_THAT(status(), HasSubstr(R"("status":"start")"));
    watched.NoteRegistered(other, 43);
    EXPECT_EQ(watched.FindRegistrationSince(server, mark), std::nullopt) << "another program";
    watched.NoteRegistered(server, 42);
    EXPECT_EQ(watched.FindRegistrationSince(server, mark), 42u);
    watched.NoteHealthy(server);
    EXPECT_THAT(status(), HasSubstr(R"("processid":42,"status":"run","restarts":1,"failures":0)"));
    watched.Forget(server);
    EXPECT_EQ(watched.FindRegistrationSince(server, mark), 42u);
    EXPECT_THAT(journal.Text(), Not(HasSubstr("started again")));

    // This program registered without a start being noted for it, so it is restarted at once even
    // though NoteHealthy wasn't called.
    EXPECT_EQ(watched.PlanRestart(other, 43), 0);
    EXPECT_EQ(watched.NoteStart(other, 44, 0), std::nullopt);
    EXPECT_EQ(watched.NoteEndBeforeRegistering(other, 44), 10'000);
    watched.NoteNoRegistration(other);
    EXPECT_TRUE(watched.IsFailing(other));
    EXPECT_THAT(journal.Text(), HasSubstr("-&gt; '/opt/tovu/tovuserver start -x' ended before it registered, and no process "
                                          "registered in its place within 10 s : started again now, then less and less often"));
}

// The peer has exited, and its id now belongs to another user's process.
TEST(MonitorProcess, IdOfAnotherUsersProcessGivesNoPowerOverIt)
{
    TestJournal journal;
    test::Child victim({"sleep", "600"});
    const CQVProcess process({static_cast<uint32_t>(victim.Id()), {platform::GetUserId() + 1}});
    EXPECT_FALSE(process.TerminateProcessById(journal));
    EXPECT_FALSE(process.WaitProcessEnd(journal, false));
    EXPECT_FALSE(process.StartProcessInSession(journal, "/bin/true"));
    EXPECT_TRUE(victim.IsRunning());
    // Error 1 is EPERM. The '<' after it closes the match, so that error 10 or 13 wouldn't pass.
    EXPECT_THAT(journal.Text(),
                AllOf(HasSubstr("impossible to terminate process : error 1<"), HasSubstr("impossible to query user token")));
}

} // namespace Monitor
