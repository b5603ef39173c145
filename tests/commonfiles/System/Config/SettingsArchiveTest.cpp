/*
 * Tests that a single Exchange list per type both saves and loads, in a CQVTVX tree as well as in
 * a CQVConfigFile. Save and Load run the type's Exchange with an archive bound to one form and one
 * direction, and each Value call gives the key for the tree first and for XML second. The tests
 * store the same sample in both forms, look at how single entries were written, then load into
 * objects that hold other values and compare them whole.
 */
#include "System/Config/SettingsArchive.h"
#include "System/Buffer/QVBuffer.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "support/App/SettingsFiles.h"

using Archive = SettingsArchive;

namespace
{

enum class Colour : int32_t
{
    Red,
    Blue
};

// The initial values differ from those of Filled(), so a field that a load skips shows up in the
// comparison. Filled() initializes the members by position, so a new or moved field must be
// matched there as well as in Exchange.
struct TSample
{
    int32_t count = 1;
    uint32_t minutes = 2;
    uint8_t bits = 3;
    uint16_t port = 4;
    bool active = false;
    Colour colour = Colour::Red;
    std::string secret = "a";
    CQVGUID guid;
    std::string treeOnly = "t";
    std::vector<std::string> names;
    std::array<int32_t, 3> codes{};

    bool operator==(const TSample&) const = default;

    void Exchange(Archive& archive)
    {
        archive.Value({"COUNT", "count"}, count);
        archive.Value({"MINUTES", "minutes"}, minutes);
        // The width decides the type of the tree's leaf: BITS is stored as a byte and a read as an
        // int then fails.
        archive.Value({"BITS", "bits"}, bits, Archive::Width::Byte);
        archive.Value({"PORT", "port"}, port, Archive::Width::Short);
        archive.Section({"INNER", "inner"}, [&] {
            archive.Value({"ACTIVE", "active"}, active);
            archive.Value({"COLOUR", "colour"}, colour);
        });
        archive.Value({"SECRET", "secret"}, secret, Archive::Scrambling::InXml);
        archive.Value({"GUID", "identifier"}, guid);
        archive.Value({"KEPT", ""}, treeOnly);
        archive.Values({"NAME", "name"}, names);
        archive.Values({"CODE", "code"}, codes);
    }
};

TSample Filled()
{
    // The numbers lie beyond the signed range of their width (200 over 127, 60,000 over 32,767,
    // 4,000,000,000 over 2,147,483,647), so a sign error on the way would change them.
    return {-5, 4'000'000'000U, 200, 60'000, true, Colour::Blue, "sé", {7, 8}, "only", {"x", "y"}, {9, 8, 7}};
}

} // namespace

TEST(SettingsArchive, MovesOneListIntoBothFormsAndBack)
{
    CQVTVX tree;
    CQVConfigFile file;
    SettingsArchive::Save(tree, Filled());
    SettingsArchive::Save(file, Filled());

    // The tree keeps each number at its width; XML writes an unsigned 32-bit one unsigned, and scrambles where it was told.
    uint8_t bits = 0;
    int32_t asInt = 0;
    EXPECT_TRUE(tree.GetByte("BITS", bits) && !tree.GetInt("BITS", asInt));
    // The tree holds the same 32 bits as a signed int: 4,000,000,000 - 4,294,967,296 =
    // -294,967,296.
    EXPECT_EQ(tree.GetIntOr("MINUTES", 0), static_cast<int32_t>(4'000'000'000U));
    std::string text;
    EXPECT_TRUE(file.GetNumber("minutes", text));
    EXPECT_EQ(text, "4000000000");
    EXPECT_EQ(tree.GetStringOr("SECRET"), "sé");
    EXPECT_NE(file.GetStringOr("secret"), "sé");
    EXPECT_EQ(file.GetStringOr("KEPT", "none"), "none");
    EXPECT_EQ(file.GetStringOr("", "none"), "none");

    TSample fromTree;
    TSample fromXml;
    SettingsArchive::Load(tree, fromTree);
    SettingsArchive::Load(file, fromXml);
    EXPECT_EQ(fromTree, Filled());
    TSample expected = Filled();
    // KEPT goes to the tree alone, so after a load from XML the field still has the "t" it was
    // constructed with.
    expected.treeOnly = TSample{}.treeOnly;
    EXPECT_EQ(fromXml, expected);
}

TEST(SettingsArchive, AMissingKeyKeepsItsValue)
{
    CQVTVX tree;
    tree.AddInt("COUNT", 9);
    // A leaf of the wrong type counts as missing: the byte read fails and bits stays at 200.
    tree.AddString("BITS", "not a byte");
    CQVConfigFile file;
    file.AddInt("count", 9);

    for (const bool xml : {false, true})
    {
        SCOPED_TRACE(xml);
        TSample sample = Filled();
        xml ? SettingsArchive::Load(file, sample) : SettingsArchive::Load(tree, sample);
        // Only the vector is emptied when its key is absent; codes, a fixed array, keeps 9, 8, 7
        // like the single values.
        TSample expected = Filled();
        expected.count = 9;
        expected.names = {}; // a list is read whole
        EXPECT_EQ(sample, expected);
    }
}

TEST(SettingsArchive, SavesOrderedPartsByThePlacesOfTheirFormAndLoadsThemAsListed)
{
    int32_t channel = 3;
    int32_t port = 8'080;
    std::vector<std::string> loaded;
    const auto exchange = [&](SettingsArchive& archive) {
        SettingsArchive::Order order(archive);
        // The pair gives the part's place in the tree and in XML: the channel comes first in the
        // tree and second in XML, the port the other way round. Loading ignores the places and
        // runs the parts in the order listed here.
        order.Part({1, 2}, [&] {
            archive.Value({"CHANNEL", "channel"}, channel);
            loaded.emplace_back("channel");
        });
        order.Part({2, 1}, [&] {
            archive.Value({"PORT", "port"}, port);
            loaded.emplace_back("port");
        });
    };
    const auto save = [&](auto& form) {
        SettingsArchive archive(form, SettingsArchive::Direction::Save);
        exchange(archive);
    };
    const std::string tree = test::TreeFileBytes(save);
    const std::string xml = test::XmlFileBytes(save);
    EXPECT_LT(tree.find("CHANNEL"), tree.find("PORT"));
    EXPECT_LT(xml.find("<port"), xml.find("<channel"));

    for (const bool fromXml : {false, true})
    {
        SCOPED_TRACE(fromXml);
        CQVTVX memoryTree;
        CQVConfigFile file;
        save(memoryTree);
        save(file);
        // The values are set aside and zeroed so that only a real load can bring them back. loaded
        // is cleared too, because the saves above ran the same parts and added their names.
        const auto kept = std::pair(channel, port);
        channel = 0;
        port = 0;
        loaded.clear();
        SettingsArchive archive = fromXml ? SettingsArchive(file, SettingsArchive::Direction::Load)
                                          : SettingsArchive(memoryTree, SettingsArchive::Direction::Load);
        exchange(archive);
        EXPECT_EQ(loaded, (std::vector<std::string>{"channel", "port"}));
        EXPECT_EQ(std::pair(channel, port), kept);
    }
}

TEST(SettingsArchive, WritesANumberUnsignedInXmlWhenToldAndKeepsBytes)
{
    // static is required, since a member initializer of a local struct cannot use an automatic
    // variable of the function. The zero byte in the middle would cut the image short if it were
    // handled as a C string.
    static constexpr std::array<uint8_t, 4> kImage{0xff, 0xd8, 0x00, 0xd9};
    struct TCaps
    {
        int32_t maxBitRate = -1;
        CQVBuffer image{ByteSpan(kImage)};

        void Exchange(SettingsArchive& archive)
        {
            // This width affects XML alone: -1 is written there as 4294967295 and must load back
            // as -1, while the tree stores -1 directly.
            archive.Value({"MAXBITRATE", "max-bitrate"}, maxBitRate, SettingsArchive::Width::IntUnsignedInXml);
            archive.Value({"IMAGE", "image"}, image);
        }
    };
    CQVTVX tree;
    CQVConfigFile file;
    SettingsArchive::Save(tree, TCaps{});
    SettingsArchive::Save(file, TCaps{});
    std::string text;
    ASSERT_TRUE(file.GetNumber("max-bitrate", text));
    EXPECT_EQ(text, "4294967295");
    EXPECT_EQ(tree.GetIntOr("MAXBITRATE", 0), -1);

    for (const bool fromXml : {false, true})
    {
        SCOPED_TRACE(fromXml);
        // Both members are given other values than their defaults, which are the expected result
        // and would otherwise hide a load that does nothing.
        TCaps loaded{0, CQVBuffer()};
        fromXml ? SettingsArchive::Load(file, loaded) : SettingsArchive::Load(tree, loaded);
        EXPECT_EQ(loaded.maxBitRate, -1);
        EXPECT_EQ(loaded.image, TCaps{}.image);
    }
}
