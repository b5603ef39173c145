#include "Network/Protocols/Mail/MailContent.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "System/Config/QVTVX.h"
#include "System/Encoding.h"
#include "System/QVTime.h"
#include "System/Random.h"
#include "platform/Clock.h"
#include "support/App/TestApp.h"
#include "support/Certificate.h"
#include "support/LogCapture.h"
#include "support/MailServer.h"
#include "support/TcpPeer.h"

#include <atomic>
#include <future>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::Field;

namespace
{

CQVMessage MakeMessage(std::string_view subject, std::string_view receiver = "guard@site.test")
{
    CQVMessage message;
    message.SetSubject(subject);
    message.SetText("Door open");
    message.AddReceiver(receiver);
    return message;
}

void Configure(CQVMail& mail, uint16_t port, MailSecurity security = MailSecurity::None, std::string_view password = {})
{
    mail.SetServer("localhost", port);
    mail.SetSecurity(security);
    mail.SetAuthentication(!password.empty(), "alerts", password);
    mail.SetSender("Site", "server@site.test");
}

// Time stands still, so that a slow peer never runs into a time-out.
class Mail : public testing::Test
{
protected:
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
};

TEST_F(Mail, DeliversPictureAndTextInEveryMode)
{
    const test::Certificate certificate;
    certificate.Trust();
    const std::pair<MailSecurity, test::Arguments> modes[]{
        {MailSecurity::None, {"--auth", "PLAIN"}},
        {MailSecurity::StartTls, {"--auth", "LOGIN", "--starttls", certificate.Path(), certificate.KeyPath()}},
        {MailSecurity::Tls, {"--auth", "PLAIN", "--tls", certificate.Path(), certificate.KeyPath()}}};

    CQVBuffer picture(200'001);
    RandomBytes(picture);
    CQVMessage message = MakeMessage("Alarm");
    message.AddReceiver("");
    message.AddReceiver("boss@site.test");
    message.SetText(".first\n.\r\nPorte forcée\rend");
    message.AddAttachment("Hall 1.jpg", picture);

    const test::LogCapture log(LogLevel::Debug);
    for (const auto& [security, options] : modes)
    {
        const test::MailServer server(options);
        CQVMail mail;
        Configure(mail, server.Port(), security, "s3cret word");
        ASSERT_TRUE(mail.SendNow(message)) << log.Text();
        EXPECT_EQ(server.Read(1, "envelope"), "server@site.test guard@site.test boss@site.test");
        EXPECT_EQ(server.Read(1, "text"), ".first\r\n.\r\nPorte forcée\r\nend\r\n");
        EXPECT_TRUE(server.Read(1, "Hall 1.jpg") == picture.GetText());
    }
    EXPECT_FALSE(log.Contains(Base64Encode("s3cret word")));
    EXPECT_FALSE(log.Contains("AUTH PLAIN A"));
}

TEST_F(Mail, TellsWhyItFailed)
{
    const test::Certificate stranger("DNS:elsewhere.test");
    stranger.Trust();
    const test::MailServer plain({"--auth", "LOGIN"});
    const test::MailServer impostor({"--starttls", stranger.Path(), stranger.KeyPath()});
    const test::Certificate untrusted;
    const test::MailServer unknown({"--tls", untrusted.Path(), untrusted.KeyPath()});
    const test::LogCapture log;
    const auto errorOf = [](uint16_t port, MailSecurity security, std::string_view password, std::string_view to = "a@b.test") {
        CQVMail mail;
        Configure(mail, port, security, password);
        EXPECT_FALSE(mail.SendNow(MakeMessage("Alarm", to)));
        return mail.GetLastError();
    };

    EXPECT_EQ(errorOf(test::FreePort(), MailSecurity::None, ""), MailError::Connection);
    EXPECT_EQ(errorOf(plain.Port(), MailSecurity::None, "wrong"), MailError::Authentication);
    EXPECT_EQ(errorOf(plain.Port(), MailSecurity::None, ""), MailError::Sender);
    EXPECT_EQ(errorOf(plain.Port(), MailSecurity::None, "s3cret word", "nobody@b.test"), MailError::Receiver);
    EXPECT_EQ(errorOf(plain.Port(), MailSecurity::StartTls, "s3cret word"), MailError::StartTls);
    EXPECT_EQ(errorOf(plain.Port(), MailSecurity::Tls, "s3cret word"), MailError::Handshake);
    EXPECT_EQ(errorOf(impostor.Port(), MailSecurity::StartTls, "s3cret word"), MailError::Certificate);
    EXPECT_EQ(errorOf(unknown.Port(), MailSecurity::Tls, "s3cret word"), MailError::Certificate);
    EXPECT_FALSE(plain.HasMail(1) || impostor.HasMail(1) || unknown.HasMail(1));
    EXPECT_TRUE(log.Contains("tls refused : hostname mismatch"));
    EXPECT_TRUE(log.Contains("tls refused : self-signed certificate"));
    EXPECT_TRUE(log.Contains("tls refused : wrong version number"));
}

TEST_F(Mail, TakesOnlyAWholeSmtpReplyForYes)
{
    for (const char* greeting : {"SSH-2.0-OpenSSH\r\n", "220-more to come\r\n", "220 cut", "120 wait\r\n"})
    {
        const test::TcpListener listener;
        CQVMail mail;
        Configure(mail, listener.Port());
        auto sent = std::async(std::launch::async, [&] { return mail.SendNow(MakeMessage("Alarm")); });
        listener.Accept().Send(greeting);
        EXPECT_FALSE(sent.get());
        EXPECT_EQ(mail.GetLastError(), MailError::Connection) << greeting;
    }
}

TEST_F(Mail, GivesUpOnAReplyThatNeverEnds)
{
    const test::TcpListener listener;
    CQVMail mail;
    Configure(mail, listener.Port());
    auto sent = std::async(std::launch::async, [&] { return mail.SendNow(MakeMessage("Alarm")); });
    const test::TcpPeer peer = listener.Accept();
    peer.Send("220 ready\r\n");
    EXPECT_EQ(peer.ReceiveUntil("\r\n"), "EHLO localhost\r\n");
    peer.Send("250-first line\r\n");
    while (sent.wait_for(10ms) != std::future_status::ready)
        clock.Advance(1s);
    EXPECT_EQ(mail.GetLastError(), MailError::Hello);
}

// A mail sent at once on a thread of its own, which marks its reads of the clock, for a test that moves the clock while the
// sender waits for the server. Its connect counts a time-out of its own on that clock, and a move while it connects ends it,
// though the server has already accepted the connection.
class Sending
{
public:
    Sending(CQVMail& mail, uint32_t finalReplyTimeoutMs)
        : m_connected("tcp connect to " + mail.GetServer() + ":" + std::to_string(mail.GetPort())),
          m_sent(std::async(std::launch::async, [this, &mail, finalReplyTimeoutMs] {
              platform::MarkTestClockReads(&m_read);
              const bool sent = mail.SendNow(MakeMessage("Alarm"), finalReplyTimeoutMs);
              platform::MarkTestClockReads(nullptr);
              return sent;
          }))
    {
    }

    bool IsOver() const { return m_sent.wait_for(0s) == std::future_status::ready; }
    bool Get() { return m_sent.get(); }
    std::string Log() const { return m_log.Text(); }

    // True once the sender has connected and looked at the clock after that: it counts its wait for the greeting from then on.
    // The moves that follow go each once the sender has seen the one before, so that a first short one is all that a wait
    // begun a moment later would miss.
    [[nodiscard]] bool AwaitsTheGreeting()
    {
        if (!test::WaitUntil([&] { return m_log.Contains(m_connected) || IsOver(); }) || IsOver())
            return false;
        m_read = kNoRead;
        return test::WaitUntil([&] { return m_read != kNoRead || IsOver(); }) && !IsOver();
    }

    // Moves the clock once the sender has seen the move before; false, with the clock left, once it is over instead.
    [[nodiscard]] bool AdvanceSeen(platform::TestClock& clock, std::chrono::seconds step)
    {
        EXPECT_TRUE(test::WaitUntil([&] { return m_read == platform::CountTestClockMoves() || IsOver(); }));
        if (IsOver())
            return false;
        clock.Advance(step);
        return true;
    }

private:
    static constexpr uint64_t kNoRead = UINT64_MAX;

    const test::LogCapture m_log;
    const std::string m_connected;
    std::atomic<uint64_t> m_read{kNoRead};
    std::future<bool> m_sent; // last, so that the sender ends before what it uses
};

// A server may pause minutes before it greets; whoever waits in person for the end of a mail waits no longer for its greeting.
TEST_F(Mail, WaitsMinutesForAReplyUnlessItsCallerWaitsLess)
{
    struct Case
    {
        uint32_t finalReplyTimeoutMs;
        std::chrono::seconds wait;
        std::chrono::seconds atMost;
    };
    for (const auto& [finalReplyTimeoutMs, wait, atMost] :
         {Case{CQVMail::kFinalReplyTimeoutMs, 5min, 10min}, Case{30'000, 30s, 2min}})
    {
        {
            const test::TcpListener listener;
            CQVMail mail;
            Configure(mail, listener.Port());
            Sending sending(mail, finalReplyTimeoutMs);
            const test::TcpPeer peer = listener.Accept();
            ASSERT_TRUE(sending.AwaitsTheGreeting()) << sending.Log();
            ASSERT_TRUE(sending.AdvanceSeen(clock, 10s) && sending.AdvanceSeen(clock, wait - 20s));
            peer.Send("220 late\r\n");
            EXPECT_EQ(peer.ReceiveUntil("\r\n"), "EHLO localhost\r\n");
            peer.Send("554 go away\r\n");
            EXPECT_FALSE(sending.Get());
            EXPECT_EQ(mail.GetLastError(), MailError::Hello) << "a greeting within " << wait.count() << " s is taken";
        }
        const test::TcpListener listener;
        CQVMail mail;
        Configure(mail, listener.Port());
        Sending sending(mail, finalReplyTimeoutMs);
        const test::TcpPeer peer = listener.Accept();
        ASSERT_TRUE(sending.AwaitsTheGreeting()) << sending.Log();
        ASSERT_TRUE(sending.AdvanceSeen(clock, 10s) && sending.AdvanceSeen(clock, wait - 20s));
        std::chrono::seconds waited = wait - 10s;
        while (waited < 20min && mail.GetLastError() == MailError::None && sending.AdvanceSeen(clock, 10s))
            waited += 10s;
        EXPECT_FALSE(sending.Get());
        EXPECT_EQ(mail.GetLastError(), MailError::Connection);
        EXPECT_GE(waited, wait);
        EXPECT_LT(waited, atMost);
    }
}

TEST_F(Mail, SendsTheNewestTenAfterTheStartDelayAndTriesEachOnce)
{
    const test::MailServer server;
    CQVMail mail;
    Configure(mail, server.Port());
    mail.QueueMessage({});
    for (int number = 0; number <= 10; ++number)
        mail.QueueMessage(MakeMessage(std::to_string(number), number == 6 ? "nobody@site.test" : "guard\r\n@site.test"));
    mail.Start();
    clock.Advance(10s);

    ASSERT_TRUE(server.WaitForMail(9));
    std::string subjects;
    for (int number = 1; number <= 9; ++number)
        subjects += server.Read(number, "subject") + " ";
    EXPECT_EQ(subjects, "1 2 3 4 5 7 8 9 10 ");
    EXPECT_EQ(server.Read(1, "peer"), server.Read(5, "peer"));
    EXPECT_NE(server.Read(5, "peer"), server.Read(6, "peer"));
}

// The sender's queue after a message that is held: a second one, which shows by its place that the first arrived once.
class MailRetry : public Mail
{
protected:
    MailRetry()
    {
        Configure(mail, port);
        mail.QueueMessage(MakeMessage("Intrusion"));
        mail.Start();
        clock.Advance(10s);
    }

    // One more attempt at the message in hand, which a failure puts off by 1 s at first and 30 s at most.
    void AwaitAttempt(size_t failures)
    {
        ASSERT_TRUE(test::WaitUntil([&] { return log.Count("tried again") == failures; })) << log.Text();
    }

    test::TestApp app;
    const test::LogCapture log;
    const uint16_t port = test::FreePort();
    CQVMail mail;
};

TEST_F(MailRetry, DeliversOnceToAServerThatCameBack)
{
    AwaitAttempt(1);
    const test::MailServer server({}, port);
    mail.QueueMessage(MakeMessage("Sentinel"));
    clock.Advance(2s);
    ASSERT_TRUE(server.WaitForMail(2));
    EXPECT_EQ(server.Read(1, "subject"), "Intrusion");
    EXPECT_EQ(server.Read(2, "subject"), "Sentinel");
    EXPECT_TRUE(app.GetJournal().empty());
}

// A server that takes the whole mail and then loses the connection, closed or reset, before it answers its end has not taken
// it: a mail is the server's once it says so. The mail goes again for as long as a server that cannot be reached would get it,
// and it is never counted as delivered unanswered.
TEST_F(MailRetry, SendsAgainAMailWhoseEndLostTheConnection)
{
    const test::TcpListener listener = test::TcpListener::OnPort(port);
    const auto takeMail = [&](test::TcpPeer& peer) {
        peer.Send("220 relay\r\n");
        for (const char* reply : {"250 relay\r\n", "250 sender\r\n", "250 receiver\r\n", "354 go on\r\n"})
        {
            peer.ReceiveUntil("\r\n");
            peer.Send(reply);
        }
        return peer.ReceiveUntil("\r\n.\r\n");
    };
    for (size_t attempt = 1; attempt <= 2; ++attempt)
    {
        test::TcpPeer peer = listener.Accept();
        EXPECT_THAT(takeMail(peer), testing::HasSubstr("Subject: Intrusion"));
        attempt == 1 ? peer.Close() : peer.Reset();
        AwaitAttempt(attempt);
        clock.Advance(5s); // past the pause of the second failure too
    }
    test::TcpPeer peer = listener.Accept();
    EXPECT_THAT(takeMail(peer), testing::HasSubstr("Subject: Intrusion"));
    peer.Send("250 taken\r\n");
    EXPECT_THAT(peer.ReceiveUntil("\r\n"), testing::StartsWith("QUIT"));
    peer.Send("221 bye\r\n");
    EXPECT_TRUE(peer.IsClosedByOtherEnd());
    mail.Stop();
    EXPECT_EQ(log.Count("tried again"), 2u);
    EXPECT_FALSE(log.Contains("counted as delivered"));
    EXPECT_TRUE(app.GetJournal().empty());
}

// The queue behind the message in hand fills up: what it drops is named once, when it has room again.
TEST_F(MailRetry, NamesWhatAFullQueueDroppedOnce)
{
    AwaitAttempt(1);
    for (const auto& [subject, count] : {std::pair{"Gate", 3}, {"Hall", 1}, {"Door", 10}})
        for (int copy = 0; copy < count; ++copy)
            mail.QueueMessage(MakeMessage(subject));
    EXPECT_EQ(log.Count("queue full"), 1u);

    const test::MailServer server({}, port);
    clock.Advance(2s);
    ASSERT_TRUE(server.WaitForMail(11));
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("alert(s) dropped"); }));
    EXPECT_EQ(server.Read(11, "subject"), "Door");
    EXPECT_EQ(log.Count("queue full, 4 alert(s) dropped : 'Gate' (3), 'Hall' (1)"), 1u);
    EXPECT_THAT(app.GetJournal(),
                ElementsAre(AllOf(Field(&test::TestApp::JournalRecord::subCategory, "mail"),
                                  Field(&test::TestApp::JournalRecord::comment,
                                        "Alertes non transmises, file pleine (mail) : 4 : Gate (3), Hall (1)"))));
    mail.Stop();
    EXPECT_EQ(log.Count("alert(s) dropped"), 1u);
}

TEST_F(MailRetry, WaitsOutATemporaryRefusal)
{
    AwaitAttempt(1);
    const test::MailServer server({"--busy", "2"}, port);
    for (size_t failures = 2; failures <= 3; ++failures)
    {
        clock.Advance(30s);
        AwaitAttempt(failures);
    }
    EXPECT_FALSE(server.HasMail(1));
    clock.Advance(30s);
    ASSERT_TRUE(server.WaitForMail(1));
    EXPECT_EQ(server.Read(1, "subject"), "Intrusion");
}

TEST_F(MailRetry, GivesUpAfterTenMinutesWithOneJournalRecord)
{
    AwaitAttempt(1);
    clock.Advance(9min);
    AwaitAttempt(2);
    EXPECT_TRUE(app.GetJournal().empty());
    clock.Advance(61s);
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("'Intrusion' dropped : peer unreachable"); }));
    EXPECT_THAT(app.GetJournal(), ElementsAre(AllOf(Field(&test::TestApp::JournalRecord::subCategory, "mail"),
                                                    Field(&test::TestApp::JournalRecord::comment,
                                                          "Alerte non transmise (mail) : Intrusion -> localhost:" +
                                                              std::to_string(port) + " : injoignable 10 min"))));

    // The next message starts its own ten minutes.
    const test::MailServer server({}, port);
    mail.QueueMessage(MakeMessage("Sentinel"));
    clock.Advance(31s);
    ASSERT_TRUE(server.WaitForMail(1));
    EXPECT_EQ(server.Read(1, "subject"), "Sentinel");
}

// A server that takes the whole mail and answers its end late, or never.
class MailToSlowServer : public Mail
{
protected:
    MailToSlowServer()
    {
        Configure(mail, server.Port());
        mail.QueueMessage(MakeMessage("Intrusion"));
        mail.Start();
        clock.Advance(10s);
    }

    void AwaitLogged(std::string_view text) const
    {
        ASSERT_TRUE(test::WaitUntil([&] { return log.Contains(text); })) << log.Text();
    }

    test::TestApp app;
    const test::LogCapture log;
    const test::MailServer server{{"--hold"}};
    CQVMail mail;
};

TEST_F(MailToSlowServer, WaitsMinutesForTheReplyToTheEndOfAMail)
{
    ASSERT_TRUE(server.WaitForMail(1));
    clock.Advance(9min);
    test::WaitAsLongAsAPoller(2); // the reply is looked for every 250 ms
    EXPECT_FALSE(log.Contains("not sent"));
    server.Release();
    mail.QueueMessage(MakeMessage("Sentinel"));
    clock.Advance(2s);
    ASSERT_TRUE(server.WaitForMail(2));
    EXPECT_EQ(server.Read(2, "subject"), "Sentinel");
    EXPECT_FALSE(log.Contains("tried again"));
}

TEST_F(MailToSlowServer, SendsAMailWhoseEndIsNeverAnsweredOnceMoreAtMost)
{
    ASSERT_TRUE(server.WaitForMail(1));
    clock.Advance(10min + 1s);
    AwaitLogged("'Intrusion' tried again");
    clock.Advance(2s);
    ASSERT_TRUE(server.WaitForMail(2));
    clock.Advance(10min + 1s);
    AwaitLogged("'Intrusion' sent twice, counted as delivered : its answer never came");

    server.Release();
    mail.QueueMessage(MakeMessage("Sentinel"));
    ASSERT_TRUE(server.WaitForMail(3));
    EXPECT_EQ(server.Read(3, "subject"), "Sentinel");
    EXPECT_TRUE(app.GetJournal().empty());
}

TEST_F(Mail, DropsARefusedMessageAtOnceAndJournalsIt)
{
    const test::TestApp app;
    const test::MailServer server;
    CQVMail mail;
    Configure(mail, server.Port());
    mail.QueueMessage(MakeMessage("Refused", "nobody@site.test"));
    mail.QueueMessage(MakeMessage("Sentinel"));
    mail.Start();
    clock.Advance(10s);
    ASSERT_TRUE(server.WaitForMail(1));
    EXPECT_EQ(server.Read(1, "subject"), "Sentinel");
    EXPECT_THAT(app.GetJournal(),
                ElementsAre(Field(&test::TestApp::JournalRecord::comment, "Alerte non transmise (mail) : Refused -> localhost:" +
                                                                              std::to_string(server.Port()) + " : refusée")));
}

TEST_F(Mail, StopsInTheMiddleOfAHandshakeAndNamesWhatItDrops)
{
    const test::TestApp app;
    const test::LogCapture log;
    const test::TcpListener listener;
    CQVMail mail;
    Configure(mail, listener.Port(), MailSecurity::Tls, "s3cret word");
    mail.QueueMessage(MakeMessage("Alarm"));
    mail.Start();
    clock.Advance(10s);
    const test::TcpPeer silent = listener.Accept();
    ASSERT_EQ(silent.Receive(1).size(), 1u);
    mail.QueueMessage(MakeMessage("Alarm"));
    mail.QueueMessage(MakeMessage("Gate"));
    mail.Stop();
    EXPECT_EQ(mail.GetQueuedCount(), 0u);
    EXPECT_EQ(log.Count("3 message(s) still unsent : 'Alarm' (2), 'Gate' (1)"), 1u);
    EXPECT_THAT(app.GetJournal(), ElementsAre(Field(&test::TestApp::JournalRecord::comment,
                                                    "Alertes non transmises, arrêt (mail) : 3 : Alarm (2), Gate (1)")));
}

TEST_F(Mail, KeepsItsSettingsInTheTree)
{
    CQVMail saved;
    Configure(saved, 50587, MailSecurity::StartTls, "s3cret word");
    CQVTVX tree;
    saved.SaveTVX(tree);
    CQVMail mail;
    mail.LoadTVX(tree);
    EXPECT_EQ(std::tuple(mail.GetServer(), mail.GetPort(), mail.GetSecurity(), mail.GetAuthRequired(), mail.GetUser(),
                         mail.GetPassword(), mail.GetSenderName(), mail.GetSenderAddress()),
              std::tuple("localhost", 50587, MailSecurity::StartTls, true, "alerts", "s3cret word", "Site", "server@site.test"));

    mail.SetAuthentication(false, "", "");
    EXPECT_EQ(mail.GetSecurity(), MailSecurity::None);
}

TEST(MailContent, HasTheExactLinesAndLetsNoHeaderIn)
{
    CQVMessage message = MakeMessage("Alarm\r\nBcc: spy");
    message.AddAttachment("c\"a\nm.jpg", AsBytes("abc"));
    MailSettings settings;
    settings.senderName = "Site";
    settings.senderAddress = "s@site.test";
    const std::string delimiter = "--2R7K4W9T1B6X3N8D5Z0F2G7H4J9U1S6V3Y580246";

    EXPECT_EQ(ComposeMail(message, settings, UnixMsToFileTime(1'798'963'509'000)),
              "Date: Sun, 3 Jan 2027 08:05:09 GMT\r\nFrom: Site<s@site.test>\r\nSubject: AlarmBcc: spy\r\nTo: guard@site.test\r\n"
              "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"" +
                  delimiter.substr(2) + "\"\r\n\r\n" + delimiter +
                  "\r\nContent-Type: text/plain; charset=ISO-8859-1;\r\nContent-Tranfer-Encoding: 7bit\r\n\r\nDoor open\r\n\r\n" +
                  delimiter +
                  "\r\nContent-Type: image/jpeg;\r\n name=\"cam.jpg\"\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachement\r\n\r\nYWJj\r\n" +
                  delimiter + "--\r\n");
    EXPECT_EQ(GetContentType("a.Jpg"), "application/octet-stream");
    EXPECT_EQ(GetContentType("a.MPEG.txt"), "video/mpeg");
}

} // namespace
