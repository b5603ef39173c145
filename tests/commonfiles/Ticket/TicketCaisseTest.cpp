/*
 * Exercises the path of a sales ticket from the bytes a till sends to the text and pulses the
 * server publishes. The first tests drive the document splitter and the reader directly; those on
 * the fixture start a real till on a loopback port or a pseudo-terminal, send to it, and read back
 * through NextTicket and TakePulses. The fixture's clock is frozen, so pauses, deadlines and
 * retries happen only when a test advances it, while the waits for sockets take real time.
 * Settings such as port and protocol go in before the start, and a till is stopped before it is
 * started with others. The last test saves a list of tills and loads it again.
 */
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Network/QVSocket.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Text/Format.h"
#include "Ticket/QVTicketCaisse.h"
#include "Ticket/TillLink.h"
#include "Ticket/XmlDocumentSplitter.h"
#include "platform/Clock.h"
#include "support/Child.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// The input is UTF-8, while kLinesText is in the server's code page. Accented literals in these
// tests must therefore compile to single bytes: "Opérateur" in one expected text and
// "Op\xE9rateur" in another stand for the same output.
const std::string kLines = "<Ticket><Line>Caf\xC3\xA9 2\xE2\x82\xAC</Line><Line>100%</Line></Ticket>";
const std::string kLinesText = "Café 2€\r\n100%\r\n";

// Wraps the shared lines in any root, not just Magic, so the same body can serve several protocols
// or pose as a foreign document. The line end after the root falls between documents and must not
// become a piece of its own.
std::string Magic(const std::string& root, const std::string& fields)
{
    return kDeclaration + "<" + root + " version=\"1.0\">" + fields + kLines + "</" + root + ">\r\n";
}

class Till : public testing::Test
{
protected:
    // A failed ASSERT here leaves only this helper, not the test that called it. It also connects
    // m_peer, which takes one place on the port: the tests that fill the port count it.
    void StartOnTcp(TillProtocol protocol)
    {
        m_till.SetProtocol(protocol);
        m_till.SetTCPPort(test::FreePort());
        ASSERT_TRUE(m_till.Start());
        Connect(m_peer);
    }

    void Connect(CQVSocket& peer) { ASSERT_TRUE(peer.Create() && peer.Connect(m_till.GetTCPPort(), "127.0.0.1", 30'000)); }

    // Advances the clock by the step at each poll, possibly many times, until a ticket can be
    // read. A step of zero suits tickets that end with their document or connection; raw text on
    // an open connection needs a step, since only a pause ends it. The shared cursor moves on, so
    // each call yields the ticket after the previous one.
    std::string NextTicket(std::chrono::milliseconds clockStep = {})
    {
        const bool came = test::WaitUntil([&] {
            m_clock.Advance(clockStep);
            return m_till.GetDistributor()->ReadNext(m_bubble, m_cursor);
        });
        return came ? m_bubble.GetText().value_or("(no text)") : "(nothing came)";
    }

    // Lists the inputs that have pulsed, in the order of their index, and resets them all to zero,
    // so that the next call sees newer pulses only. Two tickets before one call still give
    // "ticket" once, as an input holds a value and not a count.
    std::vector<std::string> TakePulses()
    {
        std::vector<std::string> names;
        for (int index = 0; CQVIOTicketCaisse* input = m_till.GetIO(index); ++index)
        {
            if (input->GetRawValue() != 0)
                names.push_back(input->GetTypeName());
            input->SetRawValue(0);
        }
        return names;
    }

    // Declared before the till so that the clock exists first and is destroyed last.
    platform::TestClock m_clock{platform::TestClock::Mode::Frozen};
    CQVTicketCaisse m_till;
    CQVSocket m_peer;
    CQVBubbleTicket m_bubble;
    CQVRingCursor m_cursor;
};

} // namespace

using Kind = XmlDocumentSplitter::Kind;

// The kind of each piece, and the text of those that keep one.
std::vector<std::string> Split(std::string_view stream, size_t step)
{
    XmlDocumentSplitter splitter;
    std::vector<std::string> pieces;
    const auto describe = [&](const XmlDocumentSplitter::TPiece& piece) {
        // Indexed by the numeric value of Kind, so this table must follow the order of the
        // enumerators. The first entry is never shown, because a document is described by its
        // text.
        constexpr const char* kNames[] = {"", "garbage", "too long", "cut short", "unfinished"};
        pieces.push_back(piece.kind == Kind::Document ? piece.text : kNames[static_cast<int>(piece.kind)]);
        if (piece.kind == Kind::TooLong)
            pieces.back() += " " + std::to_string(piece.size);
    };
    for (size_t at = 0; at < stream.size(); at += step)
        std::ranges::for_each(splitter.Feed(stream.substr(at, step)), describe);
    // What the splitter still holds when the stream ends comes out only here, such as a document
    // that was never closed.
    if (const auto last = splitter.Finish())
        describe(*last);
    return pieces;
}

TEST(XmlDocumentSplitter, FindsTheSameDocumentsHoweverTheBytesAreSplit)
{
    // Each part could end the document too early: an end tag in a comment, in an attribute, in
    // CDATA and in a processing instruction, a ">" inside quotes, a name that merely starts with
    // A, a nested A, and a loose "<". The CDATA section ends with three brackets, of which the
    // first is still text. The true end tag has a space before its ">".
    const std::string first = kDeclaration + "<!-- </A> --><A x=\"1>\" y='</A>'><AB>1 < 2</AB><A>inner</A>" +
                              "<L><![CDATA[</A> <A> ]]]></L><!DOCTYPE x [<!ENTITY e \">\">]><?pi </A> ?></A >";
    const std::string last = kDeclaration + "<A>whole</A>";
    // The byte order mark and the line end between documents belong to no piece. The declaration
    // that follows "cut short" starts a new document and so ends the open one. In the final
    // "<A><A/>" the inner element closes itself only, which leaves the outer one unfinished.
    const std::string stream = "\xEF\xBB\xBF" + first + "\r\n<B/>junk junk<A>cut short" + last + "<A><A/>";
    // Tries each chunk size from one byte to the whole stream, so that every token is cut at every
    // position at least once.
    for (size_t step = 1; step <= stream.size(); ++step)
        ASSERT_THAT(Split(stream, step), ElementsAre(first, "<B/>", "garbage", "cut short", last, "unfinished")) << step;
}

TEST(XmlDocumentSplitter, AnOversizedDocumentIsOnePieceWhateverItHolds)
{
    const size_t size = 3 * XmlDocumentSplitter::kMaxDocumentSize;
    std::string lines;
    while (lines.size() < size)
        lines += "<Line>x</Line>";
    const std::string huge = "<A>" + lines + "</A>";
    // After an oversized document the splitter must find its place again, whether the next one
    // starts with a bare element or with a declaration.
    const std::string stream = huge + "<B/>" + huge + kDeclaration + "<C/>";
    for (const size_t step : {size_t{1}, size_t{4096}, stream.size()})
    {
        EXPECT_THAT(Split(stream, step), ElementsAre("too long " + std::to_string(huge.size()), "<B/>",
                                                     "too long " + std::to_string(huge.size()), kDeclaration + "<C/>"))
            << step;
    }
    // The document never ends, yet it is reported as too long and not as unfinished. The 3 bytes
    // added to the size are those of "<A>".
    EXPECT_THAT(Split("<A>" + lines, 65536), ElementsAre("too long " + std::to_string(lines.size() + 3)));
}

TEST(TillDocumentReader, ReadsTheDeclaredEncodingIntoTheServersCodePage)
{
    struct Case
    {
        std::string encoding; // of the declaration; none when empty
        std::string line;
        std::string text;
    };
    // A character the code page lacks, or a byte invalid in the declared encoding, becomes one
    // "?", and the text after it is kept: a lone \xE9 in UTF-8 costs only itself, not the space
    // behind it. Without a declaration the bytes are read as UTF-8. Numeric references are decoded
    // before the conversion, so &#x1F600; also gives "?", while the malformed "&#;" stays as
    // written.
    const Case cases[] = {
        {"ISO-8859-1", "caf\xE9 \x80", "café ?"},
        {"UTF-8", "caf\xC3\xA9 \xC5\x93uf \xE2\x80\x99 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC5\x91!", "café œuf ’ € ? ?!"},
        {"utf-8", "caf\xE9 au lait", "caf? au lait"},
        {"", "\xC3\xA9t\xC3\xA9", "été"},
        {"windows-1252", "\x80 \x9C", "€ œ"},
        {"ISO-8859-15", "\xA4 \xBD \xE9", "€ œ é"},
        {"US-ASCII", "caf\xE9", "caf?"},
        {"UTF-8", "&#233;&#x153;&#x1F600;&amp;&#;&#x;", "éœ?&&#;&#x;"},
    };
    for (const Case& c : cases)
    {
        const std::string declaration = c.encoding.empty() ? "" : "<?xml version='1.0' encoding='" + c.encoding + "'?>";
        TillDocumentReader reader;
        const auto ticket =
            reader.Read(TillProtocol::Magic, declaration + "<Magic><Ticket><Line>" + c.line + "</Line></Ticket></Magic>");
        ASSERT_TRUE(ticket) << c.encoding;
        EXPECT_EQ(ticket->text, c.text + "\r\n") << c.encoding << " " << c.line;
    }
}

TEST_F(Till, RawTicketsEndAtAPauseAtTheCapAndWithTheirConnection)
{
    StartOnTcp(TillProtocol::RawText);
    CQVSocket other;
    Connect(other);
    // Sent first but read second: its connection stays open and the clock stands still, so only
    // the steps of 50 ms below end it. The ticket of the other till ends when that connection
    // closes. The tab arrives as a space.
    m_peer.SendText("Thé\t5%\r\n");
    other.SendText("other till");
    other.Close();
    EXPECT_EQ(NextTicket(), "other till");
    EXPECT_EQ(NextTicket(std::chrono::milliseconds(50)), "Thé 5%\r\n");
    EXPECT_THAT(TakePulses(), ElementsAre("ticket"));

    const test::LogCapture log(LogLevel::Warning);
    // Three full tickets are cut off at the cap, and the two bytes "re" remain. No pause can end
    // them while the clock is frozen, so they join the "st" sent later, and the close delivers
    // "rest". The three cuts count as one episode, with one warning.
    m_peer.SendText(std::string(3 * TillLink::kMaxRawTicketSize, 'x') + "re");
    for (int part = 0; part < 3; ++part)
        EXPECT_EQ(NextTicket().size(), TillLink::kMaxRawTicketSize);
    m_peer.SendText("st");
    m_peer.Close();
    EXPECT_EQ(NextTicket(), "rest");
    EXPECT_EQ(log.Count("127.0.0.1 sent a text of more than 65536 bytes without a pause : cut"), 1U);

    m_till.Stop();
    EXPECT_TRUE(m_till.GetIO(0)->IsRawUndefined());
}

// A register may wait for its first sale as long as it likes, and the registers of a site behind one router all keep their
// connections: at the opening, or when the server has just started, they connect long before their first sale.
TEST_F(Till, RegistersBehindOneAddressWaitForTheirFirstSaleAndKeepEveryTicket)
{
    for (const TillProtocol protocol : {TillProtocol::Pharmagest, TillProtocol::RawText})
    {
        StartOnTcp(protocol);
        std::vector<test::TcpPeer> registers;
        for (int index = 0; index < 40; ++index)
            registers.push_back(test::TcpPeer::ConnectFrom("127.0.0.3", m_till.GetTCPPort()));
        // Twice the deadline passes with nothing sent, and the connections must survive it, as no
        // document has begun on them.
        m_clock.Advance(std::chrono::milliseconds(2 * CQVAdmission::kLoginDeadlineMs));
        // In batches that the ticket stream holds, so that each batch of raw text ends at one pause, and that are read before
        // the clock that ends the pauses ages them out of the stream.
        constexpr size_t kBatch = 10;
        for (int sale = 0; sale < 2; ++sale)
            for (size_t first = 0; first < registers.size(); first += kBatch)
            {
                // Tickets of different connections may arrive in any order, so the batch is
                // compared as a whole. A multiset keeps duplicates, so a ticket that came twice
                // cannot hide one that was lost.
                std::multiset<std::string> sent;
                std::multiset<std::string> taken;
                for (size_t index = first; index < first + kBatch; ++index)
                {
                    const std::string fields = Format("<DateTime>%zu</DateTime><Event>vente</Event>", index);
                    const bool raw = protocol == TillProtocol::RawText;
                    ASSERT_TRUE(registers[index].Send(raw ? Format("sale %zu\r\n", index) : Magic("Pharmagest", fields)));
                    sent.insert(raw ? Format("sale %zu\r\n", index)
                                    : Format("Date: %zu\r\nOp\xE9rateur: \r\nType: vente\r\n\r\n", index) + kLinesText);
                }
                for (size_t count = 0; count < kBatch; ++count)
                    taken.insert(NextTicket(std::chrono::milliseconds(protocol == TillProtocol::RawText ? 50 : 0)));
                ASSERT_EQ(taken, sent) << "sale " << sale + 1 << " of registers " << first + 1 << " on";
                // Of the two protocols only Pharmagest answers, and the answer has to reach the
                // register that sent the sale.
                for (size_t index = first; index < first + kBatch && protocol == TillProtocol::Pharmagest; ++index)
                    ASSERT_THAT(registers[index].ReceiveUntil("</Pharmagest>"), HasSubstr("<Result>0</Result>"));
            }
        m_till.Stop();
        // The fixture's socket is created again by StartOnTcp in the next round, so it has to be
        // closed first.
        m_peer.Close();
    }
}

// A till may wait for its first sale as long as it likes, but a document that has begun must end in time, as a request header
// must: one that stops halfway is closed at the deadline, and said, while a till that waits keeps its connection.
TEST_F(Till, ADocumentThatHasBegunEndsInTime)
{
    const test::LogCapture log;
    StartOnTcp(TillProtocol::Magic);
    const test::TcpPeer waiting = test::TcpPeer::ConnectFrom("127.0.0.2", m_till.GetTCPPort());
    const test::TcpPeer halfway = test::TcpPeer::ConnectFrom("127.0.0.2", m_till.GetTCPPort());
    // The whole one shows that the bytes have been read, so that the deadline of the one begun behind it runs from now.
    ASSERT_TRUE(halfway.Send(Magic("Magic", "<Id>1</Id>") + "<Magic><Ticket><Line>half"));
    ASSERT_EQ(NextTicket(), kLinesText);

    // Stops one millisecond short of the deadline, and the next step reaches it exactly: with the
    // 10 s named in the log text, 9,999 ms and then 10,000 ms. This pins the limit on both sides.
    m_clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs - 1));
    EXPECT_FALSE(halfway.IsClosedByOtherEnd(std::chrono::milliseconds(300))) << "not before its time";
    m_clock.Advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(halfway.IsClosedByOtherEnd());
    EXPECT_TRUE(test::WaitUntil([&] { return log.Contains("127.0.0.2 left a document unfinished"); }));
    EXPECT_TRUE(log.Contains("127.0.0.2: nothing whole within 10 s of its start -> close"));
    // A whole further deadline goes by for the till that has sent nothing, which shows that the
    // time runs from the start of a document and not from the connection.
    m_clock.Advance(std::chrono::milliseconds(CQVAdmission::kLoginDeadlineMs));
    EXPECT_FALSE(waiting.IsClosedByOtherEnd(std::chrono::milliseconds(100))) << "a till that waits for its first sale";
    ASSERT_TRUE(waiting.Send(Magic("Magic", "<Id>2</Id>")));
    EXPECT_EQ(NextTicket(), kLinesText);
}

// Peers that delivered once and then stay silent fill the port: a newcomer takes the place of the one that has delivered
// nothing for the longest of the address that holds the most, and the registers of a lighter address keep theirs.
TEST_F(Till, ASilentTillGivesWayToANewcomerWhenThePortIsFull)
{
    StartOnTcp(TillProtocol::Magic);
    int id = 0;
    // True only once the ticket has been published, so the server has counted the delivery before
    // the test goes on. The new Id each time makes every document a new ticket.
    const auto deliver = [&](const test::TcpPeer& peer) {
        return peer.Send(Magic("Magic", Format("<Id>%d</Id>", ++id))) && NextTicket() == kLinesText;
    };
    std::vector<test::TcpPeer> registers;
    for (int index = 0; index < 40; ++index)
    {
        registers.push_back(test::TcpPeer::ConnectFrom("127.0.0.3", m_till.GetTCPPort()));
        ASSERT_TRUE(deliver(registers.back())) << index;
    }
    std::vector<test::TcpPeer> quiet;
    // The extra 1 is the fixture's own connection. The loop ends with the port exactly full, so
    // the next connection has to push one out.
    while (quiet.size() + registers.size() + 1 < TAdmissionLimits::kDefaultConnections)
    {
        quiet.push_back(test::TcpPeer::ConnectFrom(quiet.size() % 2 ? "127.0.2.2" : "127.0.2.1", m_till.GetTCPPort()));
        ASSERT_TRUE(deliver(quiet.back())) << quiet.size();
        // Gives each quiet till its own time of last delivery, with quiet[0] the oldest. The 40
        // registers delivered at that same frozen moment, so silence alone would not single it
        // out; the weight of its address does.
        m_clock.Advance(std::chrono::milliseconds(1));
    }
    const test::TcpPeer newcomer = test::TcpPeer::ConnectFrom("127.0.0.31", m_till.GetTCPPort());
    ASSERT_TRUE(deliver(newcomer));
    EXPECT_TRUE(quiet[0].IsClosedByOtherEnd()) << "the longest silent of the address that holds the most";
    // It comes from the other quiet address, and one newcomer may cost one place only.
    EXPECT_FALSE(quiet[1].IsClosedByOtherEnd(std::chrono::milliseconds(100)));
    for (const test::TcpPeer& till : registers)
        ASSERT_TRUE(deliver(till));
}

// Raw text has no framing, so a byte proves nothing, nor does the one-byte ticket that a pause makes of it: a till that keeps
// its connection delivers with each ticket of a line or more, and one that trickles is among the first to give way.
TEST_F(Till, ARawTextTillDeliversWithWholeTicketsNotWithBytes)
{
    StartOnTcp(TillProtocol::RawText);
    const test::TcpPeer trickle = test::TcpPeer::ConnectFrom("127.0.0.2", m_till.GetTCPPort());
    const test::TcpPeer keeper = test::TcpPeer::ConnectFrom("127.0.0.2", m_till.GetTCPPort());
    ASSERT_TRUE(trickle.Send("x"));
    ASSERT_TRUE(keeper.Send("Caf\xE9 1,20\r\n"));
    // The two connections may deliver in either order, and the set sorts their tickets for the
    // comparison.
    std::set<std::string> tickets{NextTicket(std::chrono::milliseconds(50))};
    tickets.insert(NextTicket(std::chrono::milliseconds(50)));
    EXPECT_THAT(tickets, ElementsAre("Caf\xE9 1,20\r\n", "x"));

    std::vector<test::TcpPeer> quiet;
    // The 3 are the fixture's connection, trickle and keeper. Nearly all places then belong to one
    // address, so the next ones to go are chosen there.
    while (quiet.size() + 3 < TAdmissionLimits::kDefaultConnections)
        quiet.push_back(test::TcpPeer::ConnectFrom("127.0.0.2", m_till.GetTCPPort()));
    m_clock.Advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(keeper.Send("next\r\n"));
    EXPECT_EQ(NextTicket(std::chrono::milliseconds(50)), "next\r\n");

    std::vector<test::TcpPeer> newcomers;
    // Two newcomers need two places, which go to the two that have waited longest without a
    // delivery that counts: trickle, whose one-byte ticket was published all the same, and
    // quiet[0].
    for (int index = 0; index < 2; ++index)
    {
        newcomers.push_back(test::TcpPeer::ConnectFrom("127.0.0.31", m_till.GetTCPPort()));
        ASSERT_TRUE(newcomers.back().Send(Format("newcomer %d\r\n", index)));
        EXPECT_EQ(NextTicket(std::chrono::milliseconds(50)), Format("newcomer %d\r\n", index));
    }
    EXPECT_TRUE(trickle.IsClosedByOtherEnd()) << "bytes are no ticket";
    EXPECT_TRUE(quiet[0].IsClosedByOtherEnd());
    EXPECT_FALSE(keeper.IsClosedByOtherEnd(std::chrono::milliseconds(100))) << "the till that keeps its connection delivers";
}

// However many connections a peer opens, its address gives no more tickets than a burst and then a pace that no register
// reaches; the rest is dropped with one warning, and another address is served meanwhile.
TEST_F(Till, AJunkTicketFloodIsBoundedByAddressAndSaidOnce)
{
    const test::LogCapture log(LogLevel::Debug, "ticket");
    StartOnTcp(TillProtocol::RawText);
    // The peer is destroyed on return, which closes the connection and so ends the raw ticket
    // without moving the clock. That matters here, because time would refill the pace.
    const auto send = [&](const char* address, const std::string& text) {
        test::TcpPeer peer = test::TcpPeer::ConnectFrom(address, m_till.GetTCPPort());
        return peer.Send(text);
    };
    constexpr size_t kFlood = TillLink::kTicketBurst + 100;
    size_t published = 0;
    for (size_t index = 0; index < kFlood; ++index)
    {
        ASSERT_TRUE(send("127.0.0.5", Format("junk %zu", index)));
        // Within the burst each ticket is read before the next is sent; beyond it there is nothing
        // to read, and a call would wait in vain.
        if (index < TillLink::kTicketBurst)
            published += NextTicket() == Format("junk %zu", index) ? 1 : 0;
    }
    EXPECT_EQ(published, TillLink::kTicketBurst);
    // Of the 100 tickets over the burst, the first gives the warning and the other 99 this line.
    // Waiting for them all makes sure that the flood is over before the clock moves; a late one
    // could otherwise pass on the refilled pace.
    ASSERT_TRUE(test::WaitUntil([&] { return log.Count("127.0.0.5 beyond the pace of a till : ticket dropped") == 99; }));
    EXPECT_EQ(log.Count("127.0.0.5 sends more tickets than a till does"), 1u);
    ASSERT_TRUE(send("127.0.0.6", "rightful"));
    EXPECT_EQ(NextTicket(), "rightful") << "the junk after the burst was dropped, and another address is served";

    // The pace refills with time.
    m_clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(send("127.0.0.5", "later"));
    EXPECT_EQ(NextTicket(), "later");
    EXPECT_TRUE(log.Contains("127.0.0.5 under the pace of a till again, 100 of its tickets dropped"));
}

// A serial device that is plugged in after the start, unplugged and plugged in again: the name is a link to a pty.
TEST_F(Till, ReadsASerialLineThatComesGoesAndComesBack)
{
    const test::LogCapture log(LogLevel::Warning);
    const test::TempDir folder;
    const std::string device = folder.Path("ttyTill");
    m_till.SetName("Caisse");
    m_till.SetMode(TillMode::Serial);
    m_till.SetPortName(device);
    ASSERT_TRUE(m_till.Start()) << "the source is started, and tries again";
    EXPECT_TRUE(log.Contains("till 'Caisse' : port '" + device + "' cannot be opened : No such file or directory"));

    // Opens a new pseudo-terminal, points the device name at it and advances the clock until the
    // till's next attempt succeeds. The argument is the total of "open again" messages so far,
    // since the log keeps those of earlier calls. It uses EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    const auto plugIn = [&](size_t reopened) {
        platform::Descriptor line(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_EQ(unlockpt(line.Get()), 0);
        // Creating a link fails where one exists, and after an unplugging the old link is still
        // there. This removes the link itself, not its target, and does nothing the first time.
        std::filesystem::remove(device);
        std::filesystem::create_symlink(ptsname(line.Get()), device);
        EXPECT_TRUE(test::WaitUntil([&] {
            m_clock.Advance(std::chrono::milliseconds(100));
            return log.Count("open again") == reopened;
        }));
        return line;
    };
    platform::Descriptor line = plugIn(1);
    // The "\r" must come through unchanged, so the till has to read the line in raw mode: a
    // terminal's usual settings turn it into a line feed.
    for (const std::string_view ticket : {"one\r\n", "two\r\n"})
    {
        ASSERT_EQ(write(line.Get(), ticket.data(), ticket.size()), std::ssize(ticket));
        EXPECT_EQ(NextTicket(std::chrono::milliseconds(50)), ticket);
    }
    // Closing the master side hangs up the line, which is how the test unplugs the device.
    line = {};
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("till 'Caisse' : port '" + device + "' is gone"); }));
    line = plugIn(2);
    // No line end here: a terminal in line mode would hold these five bytes back, and the pause
    // alone must make the ticket.
    ASSERT_EQ(write(line.Get(), "three", 5), 5);
    EXPECT_EQ(NextTicket(std::chrono::milliseconds(50)), "three");
    EXPECT_EQ(log.Count("cannot be opened"), 1U) << "once an episode";

    m_till.Stop();
    // A document protocol on a serial port does not stop the start; it is only reported.
    m_till.SetProtocol(TillProtocol::Magic);
    ASSERT_TRUE(m_till.Start());
    EXPECT_TRUE(log.Contains("till 'Caisse' : a serial line carries raw text only"));
}

TEST_F(Till, ListensOnceABusyPortIsFree)
{
    const test::LogCapture log(LogLevel::Warning);
    m_till.SetName("Caisse");
    EXPECT_FALSE(m_till.Start()) << "port 0";
    m_till.SetTCPPort(test::FreePort());
    // The fixture's socket first plays the other program that occupies the port, and further down
    // the till that connects to it.
    ASSERT_TRUE(m_peer.Create(m_till.GetTCPPort()) && m_peer.Listen());
    // A busy port is no failure to start, unlike port 0, since the till keeps trying; starting
    // twice is accepted too.
    EXPECT_TRUE(m_till.Start() && m_till.Start());
    EXPECT_TRUE(log.Contains(Format("till 'Caisse' : port '%d' cannot be opened : Address already in use", m_till.GetTCPPort())));
    m_peer.Close();
    // Attempts are timed by the frozen clock, so the loop has to move it for the till to try
    // again.
    ASSERT_TRUE(test::WaitUntil([&] {
        m_clock.Advance(std::chrono::milliseconds(100));
        return log.Contains("open again");
    }));
    Connect(m_peer);
    m_peer.SendText("back");
    m_peer.Close();
    EXPECT_EQ(NextTicket(), "back");
}

// A port taken ahead of the start is held against anybody else, and what a till sent meanwhile is a ticket once it starts.
TEST_F(Till, AClaimedPortIsHeldAndWhatCameBeforeTheStartIsATicket)
{
    m_till.SetTCPPort(test::FreePort());
    ASSERT_TRUE(m_till.ClaimPort());
    EXPECT_FALSE(m_till.IsStarted());
    // A port of 0 is how the helper says that it could not listen. After Stop, further down, the
    // same call must get the port.
    EXPECT_EQ(test::TcpListener::OnPort(m_till.GetTCPPort()).Port(), 0);
    // Connecting works before the start because the claimed port already listens: the system
    // accepts the connection and holds the bytes until the till reads them.
    Connect(m_peer);
    m_peer.SendText("early");
    m_peer.Close();

    ASSERT_TRUE(m_till.Start());
    EXPECT_EQ(NextTicket(), "early");
    m_till.Stop();
    EXPECT_NE(test::TcpListener::OnPort(m_till.GetTCPPort()).Port(), 0);

    // With port 0 a claim succeeds and does nothing, whereas Start returns false.
    m_till.SetTCPPort(0);
    EXPECT_TRUE(m_till.ClaimPort()) << "nothing to take";
}

TEST_F(Till, StratorDocumentSentByteByByte)
{
    StartOnTcp(TillProtocol::Strator);
    // Each byte is a send of its own, so tags and the multi-byte characters of kLines may arrive
    // in pieces.
    for (const char byte : kDeclaration +
                               "<PosEvent EventType=\"STOCK_CHANGE\"><EventLabel>Stock</EventLabel><DateTime>12:00"
                               "</DateTime><PosUser>Luc</PosUser><PosNumber>3</PosNumber>" +
                               kLines + "</PosEvent>")
        m_peer.SendText({&byte, 1});
    EXPECT_EQ(NextTicket(), "Stock\r\nDate : 12:00\r\nVendeur : Luc\r\nPos : 3\r\n\r\n" + kLinesText);
    EXPECT_THAT(TakePulses(), ElementsAre("ticket", "ticket.stock.change"));

    // Under this protocol a document with an unexpected root still gives a ticket, here just the
    // blank line that follows the header. Magic, Tacticash and Pharmagest publish nothing for one.
    m_peer.SendText("<Other/>");
    m_peer.Close();
    EXPECT_EQ(NextTicket(), "\r\n");
    EXPECT_THAT(TakePulses(), ElementsAre("ticket")) << "the event of the document before must not linger";
}

TEST_F(Till, MagicAndTacticashTellNewTicketsFromFurtherParts)
{
    struct Case
    {
        std::string fields;
        bool isNew;
        std::vector<std::string> pulses;
    };
    for (const auto& [protocol, root] : {std::pair{TillProtocol::Magic, "Magic"}, {TillProtocol::Tacticash, "Tactic4$h"}})
    {
        StartOnTcp(protocol);
        const bool knowsCashOut = protocol == TillProtocol::Tacticash;
        // The rows build on each other. The same Id makes a further part, which brings no "ticket"
        // pulse but may bring that of its event; the type "complete" makes a new ticket even so,
        // and so does a new Id. Event names are matched by case here, so "RETURN" pulses nothing
        // of its own. The vector built from a bool has one element or none, because only Tacticash
        // knows cash_out.
        const Case cases[] = {
            {"<Id>7</Id><Event>open_cash</Event>", true, {"ticket", "ticket.opencash"}},
            {"<Id>7</Id><Type>line</Type><Event>return</Event>", false, {"ticket.return"}},
            {"<Id>7</Id><Type>complete</Type>", true, {"ticket"}},
            {"<Id>7</Id><Event>cash_out</Event>", false, std::vector<std::string>(knowsCashOut, "ticket.cash.out")},
            {"<Id>8</Id><Event>RETURN</Event>", true, {"ticket"}}};
        for (const Case& expected : cases)
        {
            // The foreign document must leave no trace: if its Id 1 were remembered, the next part
            // of ticket 7 would pass for a new ticket.
            m_peer.SendText(Magic("Foreign", "<Id>1</Id>") + Magic(root, expected.fields));
            EXPECT_EQ(NextTicket(), kLinesText);
            EXPECT_EQ(m_bubble.IsKeyFrame(), expected.isNew) << root << expected.fields;
            EXPECT_EQ(TakePulses(), expected.pulses) << root << expected.fields;
        }
        m_peer.Close();
        m_till.Stop();
    }
}

TEST_F(Till, PharmagestAnswersEveryDocument)
{
    StartOnTcp(TillProtocol::Pharmagest);
    // Three documents give two tickets and three answers: the foreign one is refused with result 1
    // and publishes nothing. The event is matched whatever its case, so "VENTE" becomes "vente",
    // and an empty event counts as "other".
    m_peer.SendText(Magic("Pharmagest", "<DateTime>9h</DateTime><Operator>Zoe</Operator><Event>VENTE</Event>") + "<Foreign/>" +
                    "<Pharmagest/>");
    EXPECT_EQ(NextTicket(), "Date: 9h\r\nOpérateur: Zoe\r\nType: vente\r\n\r\n" + kLinesText);
    EXPECT_EQ(NextTicket(), "Date: \r\nOpérateur: \r\nType: \r\n\r\n");
    EXPECT_THAT(TakePulses(), ElementsAre("ticket", "ticket.sale", "ticket.other"));

    // An acceptance and a refusal have the same length, and the loop below relies on it to cut the
    // received text into single answers.
    const size_t answerSize = MakePharmagestAnswer(true).size();
    ASSERT_TRUE(m_peer.WaitForData(3 * answerSize, 60'000));
    std::string answers;
    m_peer.ReadText(answers);
    std::string results;
    for (size_t at = 0; at < answers.size(); at += answerSize)
        results +=
            test::RunProgram({"xmllint", "--xpath", "string(/Pharmagest/Result)", "-"}, answers.substr(at, answerSize)).output;
    EXPECT_EQ(results, "0\n1\n0\n");
}

TEST_F(Till, AnOversizedDocumentIsOneRefusalAndCDataStaysText)
{
    const test::LogCapture log(LogLevel::Warning);
    m_till.SetName("Caisse 2");
    StartOnTcp(TillProtocol::Pharmagest);
    std::string lines;
    while (lines.size() <= XmlDocumentSplitter::kMaxDocumentSize)
        lines += "<Line>x</Line>";
    const std::string huge = "<Pharmagest><Ticket>" + lines + "</Ticket></Pharmagest>";
    // The end tag inside CDATA must end neither the document nor the text, and &lt; and &gt; are
    // decoded. This document also shows that the connection goes on after the refusal.
    m_peer.SendText(huge + "<Pharmagest><Event>libre</Event><Ticket><Line><![CDATA[a < b & </Pharmagest>]]></Line>"
                           "<Line>&lt;c&gt;</Line></Ticket></Pharmagest>");
    EXPECT_EQ(NextTicket(), "Date: \r\nOpérateur: \r\nType: libre\r\n\r\na < b & </Pharmagest>\r\n<c>\r\n");
    EXPECT_THAT(TakePulses(), ElementsAre("ticket", "ticket.free"));

    const size_t answerSize = MakePharmagestAnswer(true).size();
    ASSERT_TRUE(m_peer.WaitForData(2 * answerSize, 60'000));
    std::string answers;
    m_peer.ReadText(answers);
    EXPECT_EQ(answers, MakePharmagestAnswer(false) + MakePharmagestAnswer(true));
    EXPECT_EQ(log.Count("document"), 1U);
    EXPECT_TRUE(log.Contains("till 'Caisse 2' : 127.0.0.1 sent a document of " + std::to_string(huge.size()) + " bytes"));
}

// With the platform's clock frozen, no send ever times out: whatever waits on a till that does not read waits for ever.
TEST_F(Till, ATillThatLeavesItsAnswersUnreadHoldsUpOnlyItself)
{
    const test::LogCapture log(LogLevel::Warning);
    m_till.SetName("Pharmacie");
    StartOnTcp(TillProtocol::Pharmagest);
    const test::TcpPeer stalled(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int descriptor = stalled.Descriptor();
    const int smallest = 4096;
    // Set before connecting, so that the connection starts with a small window and the server's
    // answers soon have nowhere to go.
    ASSERT_EQ(setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest), 0);
    // From an address of its own, whose flood of tickets is its own too.
    const sockaddr_in source{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK + 1)}};
    ASSERT_EQ(bind(descriptor, reinterpret_cast<const sockaddr*>(&source), sizeof source), 0);
    const sockaddr_in address{
        .sin_family = AF_INET, .sin_port = htons(m_till.GetTCPPort()), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    ASSERT_EQ(connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // Six megabytes of answers, more than the system holds for a till that reads nothing (4 MiB at most on Linux).
    constexpr size_t kDocuments = 60'000;
    std::string flood;
    for (size_t count = 0; count < kDocuments; ++count)
        flood += "<Pharmagest/>";
    ASSERT_TRUE(stalled.Send(flood));
    m_peer.SendText("<Pharmagest><Event>vente</Event></Pharmagest>");

    const size_t answerSize = MakePharmagestAnswer(true).size();
    ASSERT_TRUE(m_peer.WaitForData(answerSize, 60'000)) << "the other till is answered";
    std::string answer;
    m_peer.ReadText(answer);
    EXPECT_EQ(answer, MakePharmagestAnswer(true));
    // Each look also clears the pulses, so the predicate must find the sale in a single call. Only
    // the other till sends that event; the flood has none.
    EXPECT_TRUE(test::WaitUntil([&] { return std::ranges::count(TakePulses(), "ticket.sale") > 0; }));

    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("till 'Pharmacie' : 127.0.0.2 leaves its answers unread"); }));
    // The till has been closed before all its answers were delivered, so reading to the end yields
    // fewer bytes than a full set.
    EXPECT_LT(stalled.ReceiveToEnd().size(), kDocuments * answerSize) << "closed";
}

TEST(TillList, SettingsAndInputIdentitiesSurviveASave)
{
    CQVListTicketCaisse saved;
    // All these tills share a name and a port, which is harmless as none is started. They can be
    // told apart by GUID only, so that is how the loaded ones are matched.
    for (const TTillFormat& format : GetXmlTillFormats())
    {
        CQVTicketCaisse& till = *saved.AddNew();
        till.SetName("Caisse");
        till.SetProtocol(format.protocol);
        till.SetTCPPort(40000);
    }
    CQVTicketCaisse& serial = *saved.AddNew();
    serial.SetMode(TillMode::Serial);
    serial.SetPortName("/dev/ttyUSB0");
    serial.SetSerialParameters({19200, 7, platform::StopBits::Two, platform::Parity::Odd});
    serial.SetStored(false);
    serial.GetStoreSettings() = {false, 60, 10, "/srv/tills/"};

    CQVTVX tree;
    saved.SaveTVX(tree);
    CQVListTicketCaisse loaded;
    loaded.LoadTVX(tree);

    ASSERT_EQ(loaded.GetSize(), saved.GetSize());
    std::vector<int> inputCounts;
    for (const auto& before : saved)
    {
        CQVTicketCaisse& after = *loaded.FindByGUID(before->GetGUID());
        EXPECT_EQ(after.GetDistributor()->GetStreamGUID(), before->GetGUID());
        EXPECT_EQ(after.GetTCPPort(), before->GetTCPPort());
        int count = 0;
        // The loop follows the inputs of the loaded till, so an input lost on the way would show
        // up only in the counts checked below.
        for (; CQVIOTicketCaisse* input = after.GetIO(count); ++count)
        {
            EXPECT_EQ(input->GetGUID(), before->GetIO(count)->GetGUID());
            EXPECT_EQ(input->GetOwnerGUID(), before->GetGUID());
            EXPECT_EQ(input->GetFullName(), before->GetIO(count)->GetFullName());
        }
        inputCounts.push_back(count);
    }
    // In the order the tills were added: one count for each XML format, then the serial till,
    // whose only input is the ticket itself. A format that gains or loses an event changes its
    // number here.
    EXPECT_THAT(inputCounts, ElementsAre(6, 9, 20, 7, 1));

    const CQVTicketCaisse& reloaded = *loaded.FindByGUID(serial.GetGUID());
    EXPECT_EQ(reloaded.GetPortName(), "/dev/ttyUSB0");
    EXPECT_EQ(reloaded.GetSerialParameters().stopBits, platform::StopBits::Two);
    EXPECT_EQ(reloaded.GetSerialParameters().parity, platform::Parity::Odd);
    EXPECT_EQ(reloaded.GetStoreSettings(), serial.GetStoreSettings());
    EXPECT_FALSE(reloaded.IsStored());

    const test::TempDir folder;
    CQVConfigFile file;
    // Saves the loaded list and not the first one, so the file also shows that the settings
    // survived the step before.
    loaded.SaveXML(file);
    ASSERT_TRUE(file.Save(folder.Path("tills.xml")));
    EXPECT_THAT(test::ReadFile(folder.Path("tills.xml")), testing::AllOf(HasSubstr("io-tacticash"), HasSubstr("19200")));
}
