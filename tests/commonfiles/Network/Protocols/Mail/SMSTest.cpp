/*
 * Runs the SMS sender against a Python gateway process on localhost, by direct sends and through
 * its queue. A test steers the gateway through an answer file and reads back three things: the
 * requests the gateway printed, the captured log and the journal. Time stands still until a test
 * advances the clock, so batches and retries come due at chosen moments. The setup with host and
 * port must be written before the first attempt, and the answer file before the attempt it is
 * meant for.
 */
#include "Network/Protocols/Mail/QVSMS.h"
#include "System/Config/QVTVX.h"
#include "System/Text/Format.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/Certificate.h"
#include "support/LogCapture.h"
#include "support/Wait.h"

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace
{

class SMS : public testing::Test
{
protected:
    SMS()
    {
        // The space and '&' here, the '#' in the text and the '+' in the number all have a meaning
        // in a URL, so they reach the gateway intact only if each value is percent-encoded.
        sms.SetAuthentication("sms-1", "site", "hid&den word");
        sms.SetSender("Site A");
        message.SetText("Door #1 open");
        message.AddReceiver("+33600000001");
    }

    // Replaces any earlier gateway, so its output starts empty again. The setup is written once
    // the port answers. A failed wait returns from this helper alone, with the setup and provider
    // left as they were.
    void Serve(int provider, bool secure, uint16_t port = test::FreePort())
    {
        test::Arguments arguments{std::to_string(port), folder.Path("answer")};
        if (secure)
            arguments.insert(arguments.end(), {"--tls", certificate.Path(), certificate.KeyPath()});
        gateway.emplace(test::PythonPeer("sms_gateway.py", arguments));
        ASSERT_TRUE(test::WaitForListener(port)) << gateway->Errors();
        app.WriteSetup(Format("[SMS]\nHost%d=localhost\nPort%d=%d\n", provider, provider, port));
        sms.SetProvider(provider);
    }

    // The file is rewritten before each send, so one running gateway can accept a message and
    // refuse the next.
    bool IsSentWhenAnswered(std::string_view answer)
    {
        test::WriteFile(folder.Path("answer"), answer);
        return sms.SendMessage(message);
    }

    test::TestApp app;
    test::TempDir folder;
    test::Certificate certificate;
    std::optional<test::Child> gateway;
    // Members are destroyed in reverse order, so the sender goes before the clock, the folder and
    // the app declared above it.
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    CQVSMS sms;
    CQVMessage message;
};

TEST_F(SMS, SpeaksToEachProvider)
{
    // The position of a row is its provider number, so rows can't be reordered. The answers differ
    // per provider even in case: "200 OK" is accepted by row 0 and refused by row 3, and "200 Ok"
    // the other way round.
    const struct
    {
        bool secure;
        const char* request;
        const char* accepted;
        const char* refused;
    } providers[]{
        {true,
         "/cgi-bin/sms/http2sms.cgi [account=sms-1] [login=site] [password=hid&den word] [from=Site A] [to=+33600000001] "
         "[message=Door #1 open] [contentType=text/plain] [noStop=1]\n",
         "200 OK", "200 Ok"},
        {false, "/WebSms/EnvoiSmsServlet [Login=site] [Password=hid&den word] [Tel=+33600000001] [Message=Door #1 open]\n",
         "200 Sms accepté", "200 Sms refusé"},
        {true, "/sendmsg [user=site] [pass=hid&den word] [msg=Door #1 open]\n", "200 ", "403 OK"},
        {false,
         "/HttpSend/HttpSend.php [Login=site] [Psw=hid&den word] [Signature=Site A] [DestNum=+33600000001] "
         "[Message=Door #1 open]\n",
         "200 Ok", "200 OK"}};

    certificate.Trust();
    const test::LogCapture log(LogLevel::Debug);
    for (int number = 0; const auto& provider : providers)
    {
        Serve(number++, provider.secure);
        EXPECT_TRUE(IsSentWhenAnswered(provider.accepted)) << provider.request;
        // Compared before the refused send, which would add a second request to the same output.
        EXPECT_EQ(gateway->Output(), provider.request);
        EXPECT_FALSE(IsSentWhenAnswered(provider.refused)) << provider.request;
    }
    // Proves that the request was logged, without which the missing password below would mean
    // nothing.
    EXPECT_TRUE(log.Contains("Psw="));
    EXPECT_FALSE(log.Contains("den%20word"));
}

TEST_F(SMS, SendsNothingToAnUntrustedOrUnknownGateway)
{
    EXPECT_FALSE(IsSentWhenAnswered("200 OK"));
    // The certificate isn't trusted here, so the send has to fail although the answer would be
    // accepted.
    Serve(0, true);
    EXPECT_FALSE(IsSentWhenAnswered("200 OK"));
    // Provider 7 lies outside the known numbers 0 to 3, even though a host and port are configured
    // for it.
    Serve(7, false);
    EXPECT_FALSE(IsSentWhenAnswered("200 OK"));
    EXPECT_EQ(gateway->Output(), "");
}

// A gateway whose certificate is not trusted has refused: its message is given up at once, not tried again for ten minutes.
TEST_F(SMS, GivesUpAtOnceAGatewayWhoseCertificateIsNotTrusted)
{
    const test::LogCapture log;
    Serve(0, true);
    message.SetSubject("Door");
    sms.QueueMessage(message);
    sms.Start();
    clock.Advance(10s);
    ASSERT_TRUE(test::WaitUntil([&] { return !app.GetJournal().empty(); }));
    EXPECT_EQ(app.GetJournal()[0].comment, "Alerte non transmise (SMS) : Door -> +33600000001 : refusée (TLS)");
    EXPECT_FALSE(log.Contains("tried again"));
    EXPECT_EQ(gateway->Output(), "");
}

TEST_F(SMS, DrainsItsQueueWithSettingsFromTheTree)
{
    Serve(3, false);
    // Not the "200 Ok" this provider needs, so the first receiver is refused and the worker must
    // still go on to "second".
    test::WriteFile(folder.Path("answer"), "200 refused");
    CQVTVX tree;
    // Saved after Serve has set the provider. The login, password and sender seen by the gateway
    // can then come only from the tree, since Reset lies between.
    sms.SaveTVX(tree);
    sms.Reset();
    sms.LoadTVX(tree);

    sms.Start();
    message.AddReceiver("second");
    sms.QueueMessage(message);
    clock.Advance(10s);
    EXPECT_TRUE(gateway->WaitForOutput("[Login=site] [Psw=hid&den word] [Signature=Site A] [DestNum=second]"));
}

// The queue fills up within one batch period; a stop names what it dropped.
TEST_F(SMS, NamesWhatAFullQueueDroppedAtTheLatestWhenItStops)
{
    const test::LogCapture log;
    sms.Start();
    // Runs once more than the capacity: with room for 10, copy 0 is "Fire", copies 1 to 10 are
    // "Door", and the last one pushes out the oldest. The clock isn't advanced, so no batch
    // empties the queue meanwhile.
    for (size_t copy = 0; copy <= CQVSMS::kQueueCapacity; ++copy)
    {
        message.SetSubject(copy == 0 ? "Fire" : "Door");
        sms.QueueMessage(message);
    }
    sms.Stop();
    ASSERT_EQ(app.GetJournal().size(), 2u);
    EXPECT_EQ(std::tuple(app.GetJournal()[0].subCategory, app.GetJournal()[0].comment),
              std::tuple("SMS", "Alertes non transmises, file pleine (SMS) : 1 : Fire (1)"));
    EXPECT_EQ(std::tuple(app.GetJournal()[1].subCategory, app.GetJournal()[1].comment),
              std::tuple("SMS", "Alertes non transmises, arrêt (SMS) : 10 : Door (10)"));
    EXPECT_TRUE(log.Contains("10 message(s) still unsent : 'Door' (10)"));
}

// A gateway that is away while two messages wait, the first for two receivers.
class SMSRetry : public SMS
{
protected:
    SMSRetry()
    {
        // Written directly, because Serve would also start a gateway and the first attempt has to
        // find nobody listening.
        app.WriteSetup(Format("[SMS]\nHost3=localhost\nPort3=%d\n", port));
        sms.SetProvider(3);
        message.SetSubject("Door");
        message.AddReceiver("+33600000002");
        sms.QueueMessage(message);
        CQVMessage fire;
        fire.SetSubject("Fire");
        fire.SetText("Fire in hall");
        fire.AddReceiver("+33600000003");
        sms.QueueMessage(fire);
        sms.Start();
        clock.Advance(10s);
    }

    // One more attempt at the receiver in hand, which a failure puts off by 1 s at first and 30 s at most.
    void AwaitAttempt(size_t failures) const
    {
        // An exact count holds because no further attempt comes due until the clock is advanced
        // again.
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count("tried again") == failures; })) << log.Text();
    }

    static std::string Lost(std::string_view alert, std::string_view reason)
    {
        return "SMS Alerte non transmise (SMS) : " + std::string(alert) + " : " + std::string(reason);
    }

    const test::LogCapture log;
    const uint16_t port = test::FreePort();
};

TEST_F(SMSRetry, SendsEveryMessageOnceAndInOrderWhenTheGatewayIsBack)
{
    AwaitAttempt(1);
    // One jump of two minutes brings one more attempt, not one for each delay that would fit into
    // it.
    clock.Advance(2min);
    AwaitAttempt(2);
    EXPECT_FALSE(log.Contains("send message to +33600000003")); // the next message waits behind the one in hand
    Serve(3, false, port);
    // Must precede the advance, which triggers the retry that reads this answer.
    test::WriteFile(folder.Path("answer"), "200 Ok");
    clock.Advance(30s);
    ASSERT_TRUE(gateway->WaitForOutput("[DestNum=+33600000003]"));
    const std::string sent = gateway->Output();
    EXPECT_EQ(std::ranges::count(sent, '\n'), 3) << sent; // one line for each request
    EXPECT_LT(sent.find("[DestNum=+33600000001]"), sent.find("[DestNum=+33600000002]"));
    EXPECT_LT(sent.find("[DestNum=+33600000002]"), sent.find("[DestNum=+33600000003] [Message=Fire in hall]"));
    EXPECT_TRUE(app.GetJournal().empty());
}

// Each receiver is given up alone, with its record, and the next is tried: after ten minutes away, or at once when refused.
TEST_F(SMSRetry, GivesUpAReceiverAfterTenMinutesOrARefusalWithOneRecordEach)
{
    AwaitAttempt(1);
    clock.Advance(9min);
    AwaitAttempt(2);
    EXPECT_TRUE(app.GetJournal().empty());
    // 9 min and 61 s make 601 s, just past the limit of 600 s; at 540 s the journal was still
    // empty.
    clock.Advance(61s);
    ASSERT_TRUE(
        test::WaitUntil([&] { return log.Contains("'Door' dropped : peer unreachable for 10 minutes, to +33600000001"); }));

    Serve(3, false, port);
    test::WriteFile(folder.Path("answer"), "403 Forbidden");
    // Outlasts the longest delay of 30 s, however far the second receiver has got by now.
    clock.Advance(31s);
    ASSERT_TRUE(gateway->WaitForOutput("[DestNum=+33600000003]"));
    // The gateway prints a request before its refusal is recorded, so the third record needs its
    // own wait.
    ASSERT_TRUE(test::WaitUntil([&] { return app.GetJournal().size() == 3u; })) << log.Text();
    sms.Stop();
    std::vector<std::string> comments;
    for (const auto& record : app.GetJournal())
        comments.push_back(record.subCategory + " " + record.comment);
    EXPECT_THAT(comments, ElementsAre(Lost("Door -> +33600000001", "injoignable 10 min"),
                                      Lost("Door -> +33600000002", "refusée (HTTP 403)"),
                                      Lost("Fire -> +33600000003", "refusée (HTTP 403)")));
}

} // namespace
