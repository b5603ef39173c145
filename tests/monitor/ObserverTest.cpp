#include "monitor/Observer/QVObserver.h"

#include "monitor/MonitorTest.h"
#include "monitor/commonfiles/Network/Protocols/QVHTTPServer.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{
namespace
{

using Alerts = std::vector<std::string>;

class MonitorObserver : public Test
{
protected:
    void SetUp() override
    {
        clock.SetTickMs(1000); // just after boot
        observer.Init(journal.folder.Path());
        observer.NotifyInstall(app);
        observer.NotifyReconnect(app);
    }

    // Those raised since the last call, as "code value".
    Alerts NewAlerts()
    {
        Alerts texts;
        for (const auto alerts = observer.GetAlerts(); seen < alerts.size(); ++seen)
            texts.push_back(IntToString(static_cast<int>(alerts[seen].code)) + ' ' + alerts[seen].value);
        return texts;
    }

    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    CQVParams params;
    TestJournal journal;
    CQVObserver observer{params, journal};
    const TApp app{.processid = 42, .name = "Viewer", .path = "/opt/viewer/viewer", .monitor = 1, .owner = 1000};
    size_t seen = 0;
};

TEST_F(MonitorObserver, LoadMustHoldAndRepeatsHourly)
{
    const std::tuple<std::chrono::seconds, int, Alerts> samples[] = {
        {0s, 90, {}}, {4s, 95, {}}, {1s, 89, {}}, {1s, 90, {}}, {5s, 91, {"2 91"}}, {3599s, 99, {}}, {1s, 98, {"2 98"}}};
    for (const auto& [delay, load, expected] : samples)
    {
        clock.Advance(delay);
        observer.UpdateCpu(load);
        EXPECT_EQ(NewAlerts(), expected) << load;
    }
    EXPECT_THAT(journal.Text(), HasSubstr("<td>42</td><td>system cpu overload application 'Viewer 0.0.0.0' : 91%<"));
}

TEST_F(MonitorObserver, UnmonitoredApplicationGetsOnlyTheMemoryAlert)
{
    observer.NotifyInstall({.path = "/opt/quiet/quiet"});
    for (const auto delay : {0s, 5s})
    {
        clock.Advance(delay);
        observer.UpdateMemory({.physical{15, 16}});
        observer.UpdateCpu(100);
    }
    observer.UpdateMemory({});
    EXPECT_THAT(NewAlerts(), ElementsAre("3 93", "3 93", "2 100"));
}

TEST_F(MonitorObserver, TemperatureFiresOncePerCrossing)
{
    for (const float degrees : {38.F, 40.F, 41.F, 36.F, 41.F, 35.F, 45.F, 0.9F, -2.F, 4.F, 0.F, 5.F, -1.F})
        observer.UpdateTemperature(degrees);
    EXPECT_THAT(NewAlerts(), ElementsAre("4 40.000000", "4 45.000000", "4 0.900000", "4 -1.000000"));
}

TEST_F(MonitorObserver, FailingDisksRaiseOneAlertADayAndShowInTheDocument)
{
    const CQVVector<CQVSmart> disks{{.name = "/", .attributes{{194, 1, 1, 50}}},
                                    {.name = "/a", .model = "3.5\" disk", .total = 1000, .attributes{{5, 99, 98, 100}}},
                                    {.name = "/b", .attributes{{197, 0, 0, 1}}}};
    for (const auto delay : {0h, 23h, 1h})
    {
        clock.Advance(delay);
        observer.UpdateSmart(disks);
    }
    EXPECT_THAT(NewAlerts(), ElementsAre("5 /a", "5 /a"));

    observer.UpdateNetworks({{"eth0", "", 0, 1000, 1000, 0}, {"gone"}});
    observer.UpdateNetworks({{"new"}, {"eth0", "", 1'000'000'000, 1500, 0, 500}});
    std::string document = observer.GetMainJSON();
    std::erase_if(document, [](char c) { return c < ' ' || c == '"'; });
    EXPECT_THAT(document, HasSubstr("memory: {},network: [{name: eth0,speed: 1.0 Gb/s,input: 8000,output: 0}],"));
    EXPECT_THAT(document,
                HasSubstr("{model: 3.5 disk,serial: ,path: /a,size: 1000.000000,free: 0.000000,smart: [{critical: true,"
                          "status: error,id: 05,name: Reallocated Sectors Count,value: 99,worst: 98,threshold: 100}]}"));
}

TEST_F(MonitorObserver, NoVideoMustLastFiveMinutesOnEnd)
{
    observer.UpdateStreams(app, {{.type = "video", .status = TAppStream::kConnected}});
    const std::tuple<std::chrono::seconds, uint32_t, Alerts> samples[] = {{0s, 0, {}},   {299s, 5, {}},      {2s, 0, {}},
                                                                          {299s, 0, {}}, {1s, 0, {"1002 "}}, {600s, 0, {}}};
    for (const auto& [delay, input, expected] : samples)
    {
        clock.Advance(delay);
        observer.UpdateBandwidth(app, {.devices{input}});
        EXPECT_EQ(NewAlerts(), expected) << delay.count();
    }
    EXPECT_THAT(journal.Text(), HasSubstr("application crash 'Viewer 0.0.0.0' code 1<"));
}

TEST_F(MonitorObserver, DeviceThatNeverConnectsIsOnlyUnreachable)
{
    const CQVVector<TAppStream> streams{{.parent{1, 1}, .type = "io", .name = "Door", .device = "Box", .host = "h"},
                                        {.parent{2, 2}, .status2 = TAppStream::kConnected}};
    for (const auto delay : {0s, 299s, 1s, 300s})
    {
        clock.Advance(delay);
        observer.UpdateStreams(app, streams);
        EXPECT_EQ(NewAlerts(), delay == 1s ? Alerts{"1011 h\037Box\037Door\037"} : Alerts{});
    }
}

TEST_F(MonitorObserver, StoreAndDiskErrorsAreComparedFromTheSecondList)
{
    TAppStore store{.guid{9, 1}};
    TAppDisk disk{.path = "/video", .retentionerror = 1, .regulationerror = 1};
    store.datalost = 1;
    observer.UpdateStreams(app, {{.guid{9, 1}, .name = "Gate", .status = TAppStream::kConnected}});
    const auto report = [&] {
        observer.UpdateStores(app, {store});
        observer.UpdateDisks(app, {disk});
        return NewAlerts();
    };
    EXPECT_THAT(report(), IsEmpty());
    disk.writeerror = 1;
    EXPECT_THAT(report(), ElementsAre("1003 Gate", "1006 /video", "1010 /video", "1015 /video"));
    EXPECT_THAT(report(), IsEmpty());
    clock.Advance(900s);
    EXPECT_THAT(report(), ElementsAre("1003 Gate"));
    observer.NotifyStart(app, Origin::StoppedByHand);
    EXPECT_THAT(report(), IsEmpty());
}

TEST_F(MonitorObserver, CyclicChecksFollowTheirPeriods)
{
    observer.CheckCyclic();
    EXPECT_THAT(NewAlerts(), ElementsAre("1 ", "3 "));
    observer.UpdateCpu(80); // out of the window by the time of the summary
    clock.Advance(301s);
    for (const int load : {10, 30})
        observer.UpdateCpu(load);
    observer.UpdateMemory({.physical{7, 8}});
    observer.CheckCyclic();
    EXPECT_THAT(NewAlerts(), ElementsAre("1 "));

    observer.NotifyStop(app, Origin::StoppedByMonitor);
    clock.Advance(300s);
    observer.CheckCyclic();
    EXPECT_THAT(NewAlerts(), IsEmpty());
    EXPECT_THAT(journal.Text(),
                AllOf(HasSubstr("cpu value : mean = 20% ; max = 30%<"), HasSubstr("memory value : value = 87%<")));
}

TEST_F(MonitorObserver, EndOfAnOldLinkLeavesTheRestartedProgramRunning)
{
    TApp successor = app;
    successor.processid = 43;
    observer.NotifyReconnect(successor);
    observer.NotifyLinkEnd(app);
    EXPECT_TRUE(observer.IsRunning(successor));
    EXPECT_THAT(NewAlerts(), ElementsAre("1002 "));
}

TEST_F(MonitorObserver, WithNoServiceAlertsAgeOutInSilence)
{
    observer.NotifyStop(app, Origin::StoppedByHand);
    clock.Advance(24h);
    observer.NotifyStop(app, Origin::StoppedBySystem);
    clock.Advance(29 * 24h + 1s);
    observer.Start();
    EXPECT_TRUE(test::WaitUntil([&] { return observer.GetAlerts().size() == 1; }));
    observer.Stop();
    EXPECT_THAT(NewAlerts(), ElementsAre("1012 "));
    EXPECT_THAT(journal.Text(), Not(HasSubstr("manager")));
}

// A management service that gives these answers in turn; 0 is silence.
class ScriptedService : public IHTTPWrapper
{
public:
    HTTPAnswer OnRequest(CQVHTTPSocket& connection, const THTTPRequest& request) override
    {
        const int status = std::array{0, 402, 200}.at(requests);
        alerts += std::ranges::count(request.content, '{');
        ++requests;
        if (status != 0)
            connection.SendHeader(status);
        return HTTPAnswer::KeepAlive;
    }

    std::atomic<int> requests = 0;
    std::atomic<int64_t> alerts = 0;
};

TEST_F(MonitorObserver, UndeliveredAlertIsSentAgainAfterSilenceAndAfterADay)
{
    params.managerHost = "localhost";
    params.managerPort = test::FreePort();
    params.managerCAFile = journal.folder.Path("ca.pem");
    test::WriteFile(params.managerCAFile, MakeCertificate());
    ScriptedService service;
    CQVHTTPServer server;
    server.AddWrapper(service);
    server.UseTLS(test::ReadFile(params.managerCAFile));
    ASSERT_TRUE(server.Start(params.managerPort));

    // The test steps the reporter itself, so that it knows when an answer has been taken.
    CQVReporter reporter(params, journal);
    CQVThread idleThread;
    const auto stepUntil = [&](auto condition) {
        return test::WaitUntil([&] { return !reporter.Step(idleThread) && condition(); });
    };
    reporter.Add({.code = AlertCode::Stop, .date = GetSystemFileTime()});
    ASSERT_TRUE(stepUntil([&] { return service.requests == 1; }));
    clock.Advance(60s);
    ASSERT_TRUE(stepUntil([&] { return Monitor::Contains(journal.Text(), "manager request error code 402"); }));
    clock.Advance(23h);
    EXPECT_FALSE(reporter.Step(idleThread));
    clock.Advance(1h);
    EXPECT_TRUE(stepUntil([&] { return reporter.GetAlerts().empty(); }));
    EXPECT_EQ(service.alerts, 3);
    server.Stop();
}

} // namespace
} // namespace Monitor
