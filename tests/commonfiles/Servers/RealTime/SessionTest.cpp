/*
 * Runs a server inside the test process and talks to it through clients on a port, checking the
 * status each command brings back and the audits it leaves. The shared fixture supplies the
 * server, users, recordings and export jobs; each test adds its own clients, and cameras or points
 * where needed. Tests that move time stop the server, put a test clock in place and start it
 * again, so the server runs wholly under that clock. They stop it once more at the end, while the
 * clock and any local cameras still exist.
 */
#include "RealTimeRig.h"

#include "Bubble/IO/QVInputs.h"
#include "Network/QVLoginThrottle.h"
#include "platform/Clock.h"

namespace
{

using Sessions = RealTime;

struct LiveSource : RT_VIDEO_COLLECTOR_ACCESS
{
    // Attach runs in the constructor body, after the member initializer has built the distributor,
    // so the collector receives a live pointer.
    LiveSource() { Attach(nullptr, bubbles, nullptr); }
    const DistributorPtr bubbles = std::make_shared<CQVBubbleDistributor>(8, 0);
};

TEST_F(Sessions, EveryCommandNeedsASessionAndItsRight)
{
    const CQVGUID guid = Record(test::MakeSeries());
    const auto bob = LogIn("bob");
    const auto ann = LogIn();
    Client stranger(port);
    // Differs from ann's session only by one in the low half, so a lookup that compared just part
    // of the identifier would let it through.
    Client guesser(port, CQVGUID{ann->session->high, ann->session->low + 1});
    const CQVBuffer onStream = Pack(guid, At(0), FullMask());
    const CQVBuffer exportRequest = Pack("DEFAULT", "name", At(0), At(9), 1, guid, guid);

    // The first two clients must get NoSession whatever the command; only the answer to bob, who
    // is logged in, varies, so the caller passes it.
    const auto expect = [&](BubbleCommand command, const CQVBuffer& data, Status withoutRight) {
        SCOPED_TRACE(static_cast<int>(command));
        EXPECT_EQ(stranger.Call(command, data).status, Status::NoSession);
        EXPECT_EQ(guesser.Call(command, data).status, Status::NoSession);
        EXPECT_EQ(bob->Call(command, data).status, withoutRight);
    };
    // A lone GUID is less than some of these take: WriteIO is sent three more numbers elsewhere.
    // NoRight must still be the answer, so the right is judged before the missing arguments
    // matter.
    for (const auto command : {ReferenceImage,
                               StartLiveStream,
                               StartRecordedStream,
                               StartRecordedStreamSync,
                               StartSendStream,
                               GetStreamState,
                               GetDate,
                               GetNext,
                               GetPrev,
                               GetReference,
                               GetDateWithString,
                               GetReferenceWithMask,
                               GetGraphEvents,
                               PTZ,
                               CallPreset,
                               CallGuardTour,
                               WriteIO,
                               ReadIO,
                               ExportImage,
                               ExportImageV2})
        expect(command, Pack(guid), Status::NoRight);
    for (const auto command : {GetNextEvent, GetPrevEvent})
        expect(command, onStream, Status::NoRight);
    for (const auto command : {ExportStreams, ExportRequest})
        expect(command, exportRequest, Status::NoRight);
    // These need a session but no right, so bob gets Done even with an empty payload.
    for (const auto command : {Rights, GetExportsList, GetExportDiskList})
        expect(command, {}, Status::Done);

    // A real job of ann's makes the refusals below a matter of rights, not of an unknown GUID. The
    // wait also guarantees that front() has an entry to return.
    const CQVGUID job = ann->Call(ExportStreams, exportRequest).GUID();
    ASSERT_TRUE(test::WaitUntil([&] { return !exports.ListExportFiles(job)->empty(); }));
    expect(GetExportsFiles, Pack(job), Status::NoRight);
    expect(RemoveExport, Pack(job), Status::NoRight);
    expect(StartFileStream, Pack(exports.ListExportFiles(job)->front().guid), Status::NoRight);
    // The stream exists but belongs to ann's session, so to bob it is simply not found.
    expect(StopStream, Pack(ann->Call(StartRecordedStream, guid).GUID()), Status::NotFound);
    // Ann's job exists by now, yet bob's list must come back with zero entries instead of an
    // error.
    EXPECT_EQ(bob->Call(GetExportsList).data, Pack(0));
    EXPECT_EQ(bob->Call(Rights).data.GetSize(), 0U);
}

TEST_F(Sessions, HostileRequestsAreRefused)
{
    const CQVGUID guid = Record(test::MakeSeries());
    const auto ann = LogIn();
    // The value 3 looks harmless but still announces more than follows: two GUIDs in
    // ExportStreams, nothing in the other calls. All calls share one connection, so each refusal
    // must also leave it usable.
    for (const int32_t huge : {-1, INT32_MAX, 3})
    {
        EXPECT_EQ(ann->Call(StartRecordedStreamSync, guid, huge).status, Status::NotFound);
        EXPECT_EQ(ann->Call(ExportStreams, "DEFAULT", "name", At(0), At(9), huge, guid, guid).status, Status::NotFound);
        EXPECT_EQ(ann->Call(ExportRequest, huge).status, Status::NotFound);
        EXPECT_EQ(ann->Call(ExportImage, guid, guid, huge).status, Status::NothingThere);
        EXPECT_EQ(ann->Call(GetDateWithString, guid, At(0), 1, huge).status, Status::NothingThere);
        EXPECT_EQ(ann->Call(GetNextEvent, guid, At(0), huge).status, Status::NothingThere);
    }
    // "DEFAULT" is accepted as a disk in the test above, whereas a path is refused even when it
    // names a folder that exists.
    for (const std::string& disk : {folder.Path(), std::string("/etc/"), std::string("../"), std::string()})
        EXPECT_EQ(ann->Call(ExportStreams, disk, "name", At(0), At(9), 1, guid, guid).status, Status::NotFound) << disk;
    for (const auto command : {OpenDataConnection, GetVideoExportList, ExportVideo, static_cast<BubbleCommand>(17)})
        EXPECT_EQ(ann->Call(command).status, Status::Unsupported);
    EXPECT_EQ(Client(port).Call(Login, ScrambleText("ann"), ScrambleText("wrong")).status, Status::LoginRefused);
    // The one audit is ann's own login; the refused one must not add another.
    EXPECT_EQ(app.CountAudits(AuditEvent::UserConnected), 1U);

    CQVBubble cut;
    cut.SetPayload(BubbleType::Control, Pack(1, 1, 0));
    ann->socket.SendBubble(0, cut);
    EXPECT_EQ(ann->ReceiveReply().status, Status::Unsupported);
    ann->Send(Link, {});
    EXPECT_TRUE(test::WaitUntil([&] { return !ann->socket.IsConnected(); }));
}

TEST_F(Sessions, OnlyASessionThatPingedExpiresAndAllConnectionsEndAfterADay)
{
    server.Stop();
    platform::TestClock clock;
    ASSERT_TRUE(server.Start(port));
    LiveSource camera;
    const CQVGUID guid = Register(CollectorKind::Video, &camera);
    const auto silent = LogIn();
    const auto pinging = LogIn();
    // Receiving one bubble proves that the stream is running before time moves, so its end can be
    // audited.
    const auto data = Attach(*pinging, pinging->Call(StartLiveStream, guid));
    camera.bubbles->Add(test::NumberedBubble(1));
    data->Receive();
    pinging->Call(Ping);

    // Only the session that pinged is past its limit after 61 s. Its data connection must close
    // with it, while the silent session still answers.
    clock.Advance(std::chrono::seconds(61));
    EXPECT_TRUE(test::WaitUntil([&] { return !pinging->socket.IsConnected() && !data->socket.IsConnected(); }));
    EXPECT_EQ(app.CountAudits(AuditEvent::UserStopStream), 1U);
    EXPECT_EQ(app.CountAudits(AuditEvent::UserDisconnected), 1U);
    EXPECT_EQ(silent->Call(Rights).status, Status::Done);

    // Two connections share this session, so a logout on one must leave the other without a
    // session too.
    Client other(port, silent->session);
    EXPECT_EQ(silent->Call(Logout).status, Status::Done);
    EXPECT_EQ(other.Call(Rights).status, Status::NoSession);
    EXPECT_TRUE(WaitForAudits(AuditEvent::UserDisconnected, 2));
    // Version needs no session, which shows that the connection outlived the logout; only its age
    // ends it below.
    EXPECT_EQ(silent->Call(Version).status, Status::Done);
    clock.Advance(std::chrono::hours(24));
    EXPECT_TRUE(test::WaitUntil([&] { return !silent->socket.IsConnected(); }));
    server.Stop();
}

// A login that waits its turn under the rule of wrong passwords has come already: the deadline, which is for a login that has
// not, leaves it be, and its answer comes at its turn, right or wrong.
TEST_F(Sessions, ALoginThatWaitsItsTurnOutlivesTheLoginDeadline)
{
    server.Stop();
    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    ASSERT_TRUE(server.Start(port));
    // Clears the recorded failures on entry and on every way out, including a failed ASSERT. It is
    // declared after the clock, so its destructor runs while the clock still exists.
    const struct Forget
    {
        Forget() { LoginThrottle().Clear(); }
        ~Forget() { LoginThrottle().Clear(); }
    } forget;
    // The next answer to this address is now 31 s away.
    for (int i = 0; i < 9; ++i)
        std::ignore = LoginThrottle().Record("native", "127.0.0.1", "guess" + std::to_string(i), false);

    Client right(port);
    Client wrong(port);
    // Send is used instead of Call because no answer comes until the clock moves, and waiting for
    // one here would block the test.
    right.Send(Login, Pack(ScrambleText("ann"), ScrambleText("secret")));
    wrong.Send(Login, Pack(ScrambleText("ann"), ScrambleText("guess")));
    const auto withoutDeadline = [&] {
        const auto lock = server.GetClients().Lock();
        return std::ranges::count_if(server.GetClients(), [](const auto& session) { return !session->IsAwaitingAdmission(); });
    };
    // Both logins must have been read before time moves, or the deadline would rightly catch a
    // connection whose login had not arrived.
    ASSERT_TRUE(test::WaitUntil([&] { return withoutDeadline() == 2; })) << "neither has a deadline while it waits";
    clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs + 1));
    clock.Advance(std::chrono::seconds(120)); // past both turns
    EXPECT_EQ(right.ReceiveReply().status, Status::Done);
    EXPECT_EQ(wrong.ReceiveReply().status, Status::LoginRefused);
    EXPECT_TRUE(test::WaitUntil([&] { return withoutDeadline() == 1; })) << "after a refusal the deadline starts again";
    server.Stop();
}

// The server's thread sleeps while it has neither connections nor sessions, but not while a session outlives its connections.
TEST_F(Sessions, ASessionThatPingedExpiresAfterItsLastConnectionHasGone)
{
    server.Stop();
    platform::TestClock clock;
    ASSERT_TRUE(server.Start(port));
    auto pinging = LogIn();
    pinging->Call(Ping);
    // Drops the connection without a Logout, so the session stays and no disconnect is audited
    // until it expires.
    pinging.reset();
    EXPECT_TRUE(test::WaitUntil([&] { return server.GetClientInfos().empty(); }));
    EXPECT_EQ(app.CountAudits(AuditEvent::UserDisconnected), 0U);

    clock.Advance(std::chrono::seconds(61));
    EXPECT_TRUE(WaitForAudits(AuditEvent::UserDisconnected, 1));
    server.Stop();
}

TEST_F(Sessions, NoClientDisturbsAnotherOnTheSameChannel)
{
    LiveSource camera;
    const CQVGUID guid = Register(CollectorKind::Video, &camera);
    const auto ann = LogIn();
    const Reply opened = ann->Call(StartLiveStream, guid);
    const auto watching = Attach(*ann, opened);
    camera.bubbles->Add(test::NumberedBubble(0));
    EXPECT_TRUE(watching->Receive().IsFlag(realtime::kPresentBit));

    // A second connection for the same flux, a stranger and a viewer come and go; a fourth never reads.
    const auto other = LogIn();
    // The temporary closes at once, and its going must not take the flux away from the first
    // connection.
    Attach(*ann, opened);
    Client(port).Send(OpenDataConnection, Pack(opened.GUID()));
    Attach(*other, other->Call(StartLiveStream, guid))->Receive();
    EXPECT_TRUE(WaitForAudits(AuditEvent::UserStopStream, 1));
    const auto stalled = Attach(*other, other->Call(StartLiveStream, guid));
    // Large bubbles pile up behind the connection that never reads. The next one is added only
    // after the last was received, so the watching client must see 1 to 40 without a gap.
    for (int number = 1; number <= 40; ++number)
    {
        camera.bubbles->Add(test::NumberedBubble(number, true, 1 << 20));
        ASSERT_EQ(watching->Receive().GetTimestamp(), number);
    }
    server.Stop();
}

TEST_F(Sessions, UploadsNeedMoreThanViewing)
{
    LiveSource camera;
    const CQVGUID guid = Register(CollectorKind::Video, &camera);
    users.FindByName("bob")->SetRight(guid, Right::LiveRead, true);
    EXPECT_EQ(LogIn("bob")->Call(StartSendStream, guid).status, Status::NoRight);

    const auto ann = LogIn();
    const auto data = Attach(*ann, ann->Call(StartSendStream, guid));
    // The bubble on the wrong channel goes first. One socket keeps order, so once anything has
    // arrived, finding 2 at the front proves that 1 was dropped.
    data->socket.SendBubble(Client::kChannel + 1, test::NumberedBubble(1));
    data->socket.SendBubble(Client::kChannel, test::NumberedBubble(2));
    ASSERT_TRUE(test::WaitUntil([&] { return camera.bubbles->GetCount() > 0; }));
    EXPECT_EQ(test::ReadAll(*camera.bubbles).front().GetTimestamp(), 2);
    server.Stop();
}

TEST_F(Sessions, WritesOnlyVirtualInputsAndReadsAnyPoint)
{
    CQVInputVirtual input;
    CQVInputAnalogic gauge;
    const CQVGUID inputGUID = Register(CollectorKind::VirtualInput, &input);
    const CQVGUID gaugeGUID = Register(CollectorKind::Point, &gauge);
    const auto ann = LogIn();
    EXPECT_EQ(ann->Call(WriteIO, gaugeGUID, 1, 1, uint64_t{5}).status, Status::NotFound);
    // Both writes land before a single ReadIn, and the reading expected below is 1, not the 0
    // written last.
    EXPECT_EQ(ann->Call(WriteIO, inputGUID, 0, 1, uint64_t{1}).status, Status::Done);
    EXPECT_EQ(ann->Call(WriteIO, inputGUID, 0, 0, uint64_t{0}).status, Status::Done);
    gauge.SetRawValue(-5);
    input.ReadIn();
    gauge.ReadIn();
    EXPECT_EQ(ann->Call(ReadIO, inputGUID).data, Pack(0, 1, uint64_t{1}));
    // A negative raw value travels as its 64-bit two's complement, so -5 is sent as
    // 18446744073709551611.
    EXPECT_EQ(ann->Call(ReadIO, gaugeGUID).data, Pack(1, 1, static_cast<uint64_t>(-5)));

    // A logic point holds 0 or 1 whatever a client writes, and the audit line says what it took.
    for (const int64_t written : {int64_t{-1}, int64_t{5}, int64_t{0x100000000}})
    {
        // 0x100000000 has only zeros in its low 32 bits, so cutting it to 32 bits before the test
        // for non-zero would give 0 instead of 1.
        EXPECT_EQ(ann->Call(WriteIO, inputGUID, 0, 1, static_cast<uint64_t>(written)).status, Status::Done);
        input.ReadIn();
        EXPECT_EQ(std::pair(input.GetRawValue(), ann->Call(ReadIO, inputGUID).data), std::pair(1, Pack(0, 1, uint64_t{1})))
            << written;
    }
    const auto audits = app.GetAudits();
    // Searching from the back finds the write of 0x100000000, whose audit must show the stored 1
    // and not the number sent.
    const auto lastWrite =
        std::ranges::find(audits.rbegin(), audits.rend(), AuditEvent::UserWriteIO, &test::TestApp::Audit::event);
    ASSERT_NE(lastWrite, audits.rend());
    EXPECT_EQ(lastWrite->numbers.back(), 1);
}

} // namespace
