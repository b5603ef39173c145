/*
 * Checks that accounts, calendars, contacts and plate lists keep their content through a TVX or
 * XML save, and that rights, weekly ranges and plate matching follow their rules. The first tests
 * fill a Site with known records, pass its lists to a save or load action, then compare the result
 * with the source or look for words in the file's bytes. The binary rights record is checked
 * against bytes written by hand, and the calendar against a plain array of seconds. The calendar's
 * point is read under a frozen clock.
 */
#include "Site/QVCalendar.h"
#include "Site/QVContact.h"
#include "Site/QVPlaque.h"
#include "Site/QVRightsAsso.h"
#include "Site/QVUserRights.h"
#include "System/Buffer/ByteIO.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Encoding.h"
#include "platform/Clock.h"
#include "support/Child.h"

#include <random>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using Range = CQVCalendar::CPlage;

namespace
{

// The two numbers are the GUID's 64-bit halves: the rights record below stores this one as 01 then
// 02, each in eight little-endian bytes.
constexpr CQVGUID kCamera{1, 2};
constexpr CQVGUID kOtherCamera{1, 3};

struct Site
{
    CQVListUserRights users;
    CQVListCalendar calendars;
    CQVListContact contacts;
    CQVListPlaque plates;

    // A template because the four lists are of different types: callers pass a generic lambda,
    // which is instantiated for each of them.
    template <class Action>
    void ForEachList(Action action)
    {
        action(users);
        action(calendars);
        action(contacts);
        action(plates);
    }

    // The reference is to the record inside the list. The login test still uses the first one
    // after adding a second user, so AddNew must leave earlier records where they are.
    CQVUserRights& AddUser(std::string_view name, std::string_view password)
    {
        CQVUserRights& user = *users.AddNew();
        user.SetName(name);
        user.SetPassword(password);
        return user;
    }

    void Fill()
    {
        CQVUserRights& user = AddUser("hélène", "s3cret-word");
        user.SetRights(kCamera, {{1, 0, 1, 1, 1, 0}});
        // Refuses a right on a camera that has no rights yet: after the reload, FindRights must
        // find nothing for it.
        user.SetRight(kOtherCamera, Right::LiveRead, false);
        // A range's second number is its last offset, not its length: {3600, 59, 1} covers the 60
        // seconds from 3600 to 3659.
        calendars.AddNew()->AddRange({3600, 59, 1});
        calendars.GetAt(0)->SetName("Nuit");
        contacts.AddNew()->SetMail("guard@example.org");
        contacts.GetAt(0)->SetFirstName("Ana");
        contacts.GetAt(0)->SetName("Roy");
        plates.AddNew()->AddPlate("ab-123-cd");
        // A list without plates must survive too, hence the two lists expected after the reload.
        plates.AddNew();
    }
};

} // namespace

TEST(Site, RecordsSurviveTheFileAndSecretsDoNotShowInIt)
{
    const test::TempDir folder;
    Site saved;
    saved.Fill();
    CQVTVX tree;
    ASSERT_TRUE(tree.Load(folder.Path(), "site.tvx"));
    for (int pass = 0; pass < 2; ++pass) // a save replaces what the last one wrote
        saved.ForEachList([&](auto& list) { list.SaveTVX(tree); });
    ASSERT_TRUE(tree.Save());
    const std::string bytes = test::ReadFile(folder.Path("site.tvx"));
    EXPECT_THAT(bytes, testing::AllOf(HasSubstr("Nuit"), Not(HasSubstr("s3cret")), Not(HasSubstr("guard@"))));

    Site loaded;
    // Filled before loading, so that a load which added to the lists instead of replacing them
    // would give two users and four plate lists.
    loaded.Fill();
    CQVTVX reread;
    ASSERT_TRUE(reread.Load(folder.Path(), "site.tvx"));
    loaded.ForEachList([&](auto& list) { list.LoadTVX(reread); });

    ASSERT_EQ(loaded.users.GetSize(), 1);
    const auto user = loaded.users.FindByNameAndPassword("hélène", "s3cret-word");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->GetGUID(), saved.users.GetAt(0)->GetGUID());
    // Fill sets {1, 0, 1, 1, 1, 0}; the third and fifth flags come back as 0.
    EXPECT_EQ(user->GetRights(kCamera), (TRights{{1, 0, 0, 1, 0, 0}}));
    EXPECT_FALSE(user->FindRights(kOtherCamera));

    ASSERT_EQ(loaded.calendars.GetSize(), 1);
    CQVCalendar& calendar = *loaded.calendars.GetAt(0);
    EXPECT_EQ(calendar.GetRanges(), saved.calendars.GetAt(0)->GetRanges());
    EXPECT_EQ(calendar.GetIO().GetGUID(), saved.calendars.GetAt(0)->GetIO().GetGUID());
    EXPECT_EQ(calendar.GetIO().GetOwnerGUID(), saved.calendars.GetAt(0)->GetGUID());
    EXPECT_EQ(calendar.GetIO().GetOwnerName(), "Nuit");

    const CQVContact* contact = loaded.contacts.FindByGUID(saved.contacts.GetAt(0)->GetGUID());
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->GetDisplayName() + " " + contact->GetMail(), "Ana Roy guard@example.org");

    ASSERT_EQ(loaded.plates.GetSize(), 2);
    EXPECT_THAT(loaded.plates.FindByGUID(saved.plates.GetAt(0)->GetGUID())->GetPlates(), ElementsAre("AB-123-CD"));
}

TEST(Site, XmlFormHidesOnlyTheAccounts)
{
    const test::TempDir folder;
    Site site;
    site.Fill();
    CQVConfigFile file;
    site.ForEachList([&](auto& list) { list.SaveXML(file); });
    ASSERT_TRUE(file.Save(folder.Path("site.xml")));
    EXPECT_THAT(test::ReadFile(folder.Path("site.xml")), testing::AllOf(HasSubstr("rigths"), HasSubstr("guard@example.org"),
                                                                        HasSubstr("AB-123-CD"), Not(HasSubstr("s3cret"))));
}

TEST(Accounts, LoginIsExactAndGivesTheSessionItsOwnCopy)
{
    Site site;
    CQVUserRights& first = site.AddUser("ann", "pw");
    first.SetRight(kCamera, Right::Consultation, true);
    first.SetRoot(true);
    site.AddUser("ann", "pw").SetRights(kOtherCamera, TRights::All());

    CQVUserRights session;
    // Each pair misses the account by one thing: a capital, a trailing space or an empty field.
    // The first element fixes the pair type for the braced ones after it.
    for (const auto& [name, password] : {std::pair{"Ann", "pw"}, {"ann", "pW"}, {"ann", ""}, {"ann", "pw "}, {"", ""}})
    {
        session.SetName(name);
        session.SetPassword(password);
        EXPECT_FALSE(site.users.Authenticate(session)) << name << ':' << password;
    }
    session.SetName("ann");
    session.SetPassword("pw");
    // Two accounts share this name and password. The first is taken: the session gets its right on
    // kCamera and nothing of the second's on kOtherCamera.
    ASSERT_TRUE(site.users.Authenticate(session));
    // Changes the account after the login; the session must keep the rights it was given then.
    first.MoveRights(kCamera, kOtherCamera);

    EXPECT_TRUE(session.HasRight(kCamera, Right::Consultation));
    EXPECT_FALSE(session.HasRight(kCamera, Right::LiveRead));
    EXPECT_FALSE(session.HasAnyRight(kOtherCamera)) << "the root flag grants nothing";
    EXPECT_TRUE(first.HasRight(kOtherCamera, Right::Consultation) && !first.HasAnyRight(kCamera));
}

TEST(RightsRecord, MatchesAHandMadeOneAndRefusesEveryCut)
{
    // In order: the number 7, the GUID, the name's length and bytes, a block length of 0x28 = 40
    // (six flags of 4 bytes, then the 16-byte parent), and the data's length and byte. The flags
    // {1, 0, 0, 0, 0, 1} are written as 1, 0, 1, 0, 1, 1.
    const CQVBuffer expected = HexDecode("07000000"
                                         "01000000000000000200000000000000"
                                         "02000000"
                                         "6162"
                                         "28000000"
                                         "01000000"
                                         "00000000"
                                         "01000000"
                                         "00000000"
                                         "01000000"
                                         "01000000"
                                         "01000000000000000300000000000000"
                                         "01000000"
                                         "FF");
    CQVListRightsAsso list;
    list.AddNew() = {7, kCamera, kOtherCamera, "ab", {{1, 0, 0, 0, 0, 1}}, HexDecode("FF")};
    CQVBuffer written;
    list.Write(written);
    EXPECT_EQ(HexEncode(written), HexEncode(expected));

    CQVRightsAsso record;
    // Tries every prefix of the 75 bytes: sizes 0 to 74 must fail, and only the whole record is
    // read.
    for (size_t size = 0; size <= expected.GetSize(); ++size)
    {
        ByteReader reader(expected.GetSpan(0, size));
        EXPECT_EQ(record.Read(reader), size == expected.GetSize()) << size;
    }
    EXPECT_EQ(record.parent, kOtherCamera);
    EXPECT_EQ(record.name + HexEncode(record.data), "abFF");
}

TEST(RightsRecord, ReadsBlocksOfOtherLengthsAndTrustsNoLength)
{
    // Gives a record only if the reader also ends exactly after it, so a block whose extra bytes
    // were not skipped counts as a failure.
    const auto read = [](uint32_t nameLength, std::string_view blockHex) {
        CQVBuffer bytes;
        const CQVBuffer block = HexDecode(blockHex);
        ByteWriter(bytes).U32(1).GUID(kCamera).U32(nameLength).U32(block.GetSize()).Bytes(block).U32(0);
        ByteReader reader(bytes);
        CQVRightsAsso record;
        return record.Read(reader) && reader.AtEnd() ? std::optional(record) : std::nullopt;
    };
    // Only the third and fifth flags are set; reading them must turn on the first and sixth as
    // well.
    const std::string mirrorsOnly = "000000000000000001000000000000000100000000000000";
    const std::string parent = "01000000000000000300000000000000";

    EXPECT_EQ(read(0, mirrorsOnly).value().rights, (TRights{{1, 0, 1, 0, 1, 1}}));
    EXPECT_TRUE(read(0, mirrorsOnly).value().parent.IsNull());
    // The block's length decides what it holds: 24 bytes are flags with a null parent, 16 are a
    // parent alone, and 42 are flags, parent and two bytes to skip.
    EXPECT_EQ(read(0, parent).value().parent, kOtherCamera);
    EXPECT_EQ(read(0, mirrorsOnly + parent + "AABB").value().parent, kOtherCamera);
    // The name's claimed length goes far beyond the bytes that follow.
    EXPECT_FALSE(read(0xFFFFFFFF, mirrorsOnly));
}

TEST(Calendar, PaintingCutsAndMergesInTheStoredOrder)
{
    CQVCalendar calendar;
    calendar.AddRange({3600, 3599, 1});
    // The week runs from 0 to 604799, and 7200 + 597599 is its last second. The new stroke goes
    // after the pieces it cut, so the order is not by start.
    EXPECT_THAT(calendar.GetRanges(), ElementsAre(Range{0, 3599, 0}, Range{7200, 597599, 0}, Range{3600, 3599, 1}));
    calendar.AddRange({3600, 3599, 0});
    EXPECT_THAT(calendar.GetRanges(), ElementsAre(Range{0, 604799, 0}));
    calendar.AddRange({10, 0, 0});
    // A stroke of the value already there still cuts the range around it.
    EXPECT_THAT(calendar.GetRanges(), ElementsAre(Range{0, 9, 0}, Range{11, 604788, 0}, Range{10, 0, 0}));
    EXPECT_EQ(calendar.GetValueAt(604800), -1);
}

TEST(Calendar, RandomPaintingAgreesWithAPlainArray)
{
    std::mt19937 random(7);
    CQVCalendar calendar;
    std::vector<int32_t> seconds(60);
    for (int stroke = 0; stroke < 2000; ++stroke)
    {
        const uint32_t start = random() % 50;
        // The latest stroke starts at 49 and lasts 10 seconds, up to 58, so the fill stays within
        // the 60 elements. The fixed seed repeats the same strokes on each run.
        const Range range{start, static_cast<uint32_t>(random() % 10), static_cast<int32_t>(random() % 3)};
        calendar.AddRange(range);
        std::fill_n(seconds.begin() + start, range.duration + 1, range.value);
        for (uint32_t second = 0; second < seconds.size(); ++second)
            ASSERT_EQ(calendar.GetValueAt(second), seconds[second]) << "stroke " << stroke;
    }
}

TEST(Calendar, ItsPointFollowsLocalTimeAcrossSummerTimeAndTheEndOfTheWeek)
{
    // tzset makes the C library take up the new zone, which then holds for the whole process.
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    constexpr uint32_t kSunday = 6 * 86400;
    CQVCalendar calendar;
    // From Sunday 03:00 to second 604799, the last of a week that begins on Monday.
    calendar.AddRange({kSunday + 3 * 3600, 21 * 3600 - 1, 1});

    platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const auto valueAt = [&](int hour, int minute, int second) {
        clock.SetWallTimeMs(platform::FromUtc({2026, 3, 29, hour, minute, second}));
        // The point takes its value from the clock here, so this must come between setting the
        // time and GetValue.
        calendar.GetIO().ReadIn();
        return calendar.GetIO().GetValue();
    };
    EXPECT_EQ(valueAt(0, 59, 59), 0);
    EXPECT_EQ(valueAt(1, 0, 0), 1); // 02:00 becomes 03:00
    // Paris is now two hours ahead of UTC, so this is 23:59:59 on Sunday.
    EXPECT_EQ(valueAt(21, 59, 59), 1);
    EXPECT_EQ(valueAt(22, 0, 0), 0); // Monday
}

TEST(Plates, MatchWhateverTheCase)
{
    CQVListPlaque lists;
    // An empty list comes first, so a search must go on to the second.
    lists.AddNew();
    CQVPlaque& list = *lists.AddNew();
    for (const char* plate : {"AB-1", "ab-1", "éte"})
        list.AddPlate(plate);
    EXPECT_THAT(list.GetPlates(), ElementsAre("AB-1", "ÉTE"));
    list.RemovePlate("Ab-1");
    EXPECT_TRUE(lists.ContainsPlate("étE"));
    EXPECT_FALSE(lists.ContainsPlate("AB-1"));

    // Every small letter of the code page has its capital; ß and µ have none, and ÷ is no letter.
    list.AddPlate("äöüøåÿšœž-ßµ÷");
    EXPECT_TRUE(lists.ContainsPlate("ÄÖÜØÅŸŠŒŽ-ßµ÷"));
    EXPECT_EQ(list.GetPlates().back(), "ÄÖÜØÅŸŠŒŽ-ßµ÷");
}

TEST(Plates, ABigListKeepsItsOrderAndMatches)
{
    constexpr int kPlates = 100'000;
    CQVListPlaque saved;
    CQVPlaque& list = *saved.AddNew();
    // Gives ab-0 to ab-49999, then the same numbers with -x: 100,000 different plates in a known
    // order.
    for (int number = 0; number < kPlates; ++number)
        list.AddPlate("ab-" + std::to_string(number % (kPlates / 2)) + (number < kPlates / 2 ? "" : "-x"));
    // Already there as ab-7, so the count must not grow.
    list.AddPlate("AB-7");
    CQVTVX tree;
    saved.SaveTVX(tree);
    CQVListPlaque loaded;
    loaded.LoadTVX(tree);

    const std::vector<std::string> plates = loaded.GetAt(0)->GetPlates();
    ASSERT_EQ(plates.size(), size_t{kPlates});
    EXPECT_EQ(plates.front(), "AB-0");
    EXPECT_EQ(plates.back(), "AB-49999-X");
    EXPECT_TRUE(loaded.ContainsPlate("ab-49999-x"));
    EXPECT_FALSE(loaded.ContainsPlate("ab-50000"));
    loaded.GetAt(0)->RemovePlate("Ab-7");
    EXPECT_FALSE(loaded.ContainsPlate("AB-7"));
    EXPECT_EQ(loaded.GetAt(0)->GetPlates().size(), size_t{kPlates - 1});
}
