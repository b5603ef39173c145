/*
 * Checks how rows of driver tables turn into the type rows and model rules from which a device
 * factory works. A type row carries a code, a maker, optionally a second maker whose device lends
 * its capabilities, and a mark that hides it from the catalogue. The first test joins two families
 * of such rows in a factory; the others build the rows from a flat table and from a table of
 * derived rows. The makers built from a table refer to its rows, so the table has to outlive them.
 */
#include "TestDrivers.h"

#include "Periphs/Drivers/ModelRows.h"

namespace
{

using testing::ElementsAre;

// A channel class that lends its capabilities to the generic driver, as a channel of a server whose channels have no address.
class TestChannelModel : public TestCamera
{
public:
    TestChannelModel() : TestCamera(RichModel(kChannel)) { MakeChannel(); }
};

TEST(ModelRows, FamiliesJoinInOneFactoryThatHidesWhatAnOperatorMayNotPick)
{
    // Has little more than a code and a name, so whatever else the generic device shows below must
    // come from the template.
    const DeviceMaker blank = [] { return std::make_unique<TestCamera>(TDeviceModel{kDetected, "Blank"}); };
    const DeviceFactory factory({
        {.types = {{kCamera, MakeDevice<TestCamera>}, {kChannel, MakeDevice<TestChannelModel>, {}, CatalogueEntry::Hidden}},
         .rules = {{BrandIndex::Sony, ModelBeginsWith({"SNC"}), blank, "first "}}},
        {.types = {{kTemplate, blank, MakeDevice<TestChannelModel>, CatalogueEntry::Hidden}},
         .rules = {{BrandIndex::Sony, AnyModel(), MakeDevice<TestCamera>}}},
    });
    // Hidden types still count as type codes and can be made by code; they are missing from the
    // catalogue alone.
    EXPECT_THAT(factory.GetTypeCodes(), ElementsAre(kCamera, kChannel, kTemplate));
    EXPECT_THAT(factory.GetCatalogueTypeCodes(), ElementsAre(kCamera));
    // Rules are tried in the order of the families: "SNC-1" meets the prefix rule of the first,
    // which puts "first " before the model name, and "X" falls through to the rule for any model
    // in the second.
    EXPECT_EQ(factory.CreateByModel(BrandIndex::Sony, "SNC-1")->GetTypeName(), "first SNC-1");
    EXPECT_EQ(factory.CreateByModel(BrandIndex::Sony, "X")->GetTypeName(), "Rich");

    // Two makers work together here: the first makes the device, which keeps its own code
    // kDetected, and the second lends the channel mark, the missing address and the video
    // capabilities.
    const auto generic = factory.CreateByType(kTemplate);
    EXPECT_EQ(generic->GetTypeCode(), kDetected);
    EXPECT_TRUE(generic->IsChannel());
    EXPECT_FALSE(generic->CanIP());
    EXPECT_EQ(generic->GetDescriptor().video, TestChannelModel().GetDescriptor().video);
    EXPECT_FALSE(factory.CreateByType(kCamera)->IsChannel());
}

// A flat table whose rows say how they enter the type rows: a plain camera, a template that the camera's row makes with the
// template's capabilities, and a hidden channel with an older code of its own.
struct TEntryExtra
{
    TRowEntry entry;
};

using TEntryRow = TModelRow<TEntryExtra>;

const TEntryRow kEntryRows[] = {
    {{.type = kCamera, .name = "Camera"}, {}},
    {{.type = kTemplate, .name = "Template"}, {{.catalogue = CatalogueEntry::Hidden, .lendsTo = kCamera}}},
    {{.type = kChannel, .name = "Channel"}, {{.catalogue = CatalogueEntry::Hidden, .alias = kDetected}}},
};

// The maker holds a reference to the row and reads it when called, so it must not be given a
// temporary row.
DeviceMaker MakeEntryRow(const TEntryRow& row)
{
    return [&row] { return std::make_unique<TestCamera>(row.model); };
}

TRowEntry EntryOfRow(const TEntryRow& row)
{
    return row.extra.entry;
}

TEST(ModelRows, AFlatTableEntersEachRowAsItsEntrySaysAndAnOlderCodeRightAfterIt)
{
    // Reduces type rows to code and catalogue mark, since makers are functions and cannot be
    // compared.
    const auto codes = [](const std::vector<TTypeRow>& types) {
        std::vector<std::pair<PeriphType, CatalogueEntry>> entries;
        for (const TTypeRow& type : types)
            entries.emplace_back(type.type, type.catalogue);
        return entries;
    };
    constexpr auto listed = CatalogueEntry::Listed;
    constexpr auto hidden = CatalogueEntry::Hidden;

    const std::vector<TTypeRow> types = TRowsByType(kEntryRows, MakeEntryRow, "a test type code", EntryOfRow).Types();
    EXPECT_THAT(codes(types), ElementsAre(std::pair(kCamera, listed), std::pair(kTemplate, hidden), std::pair(kChannel, hidden),
                                          std::pair(kDetected, hidden)));
    // Three rows give four type rows, as the alias adds one. A wrong count stops the test here,
    // before the indexes below run past the end.
    ASSERT_EQ(types.size(), 4u);
    // The template's row lends to kCamera, so its device is made from the camera's row, and its
    // own row makes only the template.
    EXPECT_EQ(types[1].make()->GetTypeName(), "Camera");
    EXPECT_EQ(types[1].makeTemplate()->GetTypeName(), "Template");
    EXPECT_EQ(types[3].make()->GetTypeName(), "Channel");
    for (const size_t plain : {0u, 2u, 3u})
        EXPECT_FALSE(types[plain].makeTemplate) << plain;

    // Without entries, every row is listed under its own code.
    EXPECT_THAT(codes(TRowsByType(kEntryRows, MakeEntryRow, "a test type code").Types()),
                ElementsAre(std::pair(kCamera, listed), std::pair(kTemplate, listed), std::pair(kChannel, listed)));
}

// A derived table whose base row is only a parent, with a camera and a template that the generic driver makes with the
// template's capabilities.
struct TDerivedEntryExtra
{
    std::string_view className;
    // Keeps a row out of the type rows; it is there to be copied from.
    bool base = false;
    bool lends = false;
};

using TDerivedEntryRow = TModelRow<TDerivedEntryExtra>;

class DerivedEntryTable : public TDerivedRows<TDerivedEntryRow>
{
public:
    DerivedEntryTable()
    {
        m_rows.push_back({.model = {.type = kDetected, .name = "Base"}, .extra = {.className = "Base", .base = true}});
        // The copy starts with the base mark set. Without clearing it, the camera and the template
        // derived from it would be left out as well.
        Add("Base", "Camera", kCamera, "Camera", [](TDerivedEntryRow& row) { row.extra.base = false; });
        Add("Camera", "Template", kTemplate, "Template", [](TDerivedEntryRow& row) { row.extra.lends = true; });
    }
};

DeviceMaker MakeDerivedEntryRow(const TDerivedEntryRow& row)
{
    return [&row] { return std::make_unique<TestCamera>(row.model); };
}

// Base rows are answered first, as they enter no type row at all. Here the lender names a maker
// for the device, where the flat table names a type code.
TDerivedEntry DerivedEntryOf(const TDerivedEntryRow& row)
{
    if (row.extra.base)
        return {.typeRow = false};
    if (!row.extra.lends)
        return {};
    return {.catalogue = CatalogueEntry::Hidden, .lendsTo = [] {
                return std::make_unique<TestCamera>(TDeviceModel{kDetected, "Generic"});
            }};
}

TEST(ModelRows, ADerivedTableListsItsTypeRowsAfterTheFirstOnesAndLeavesItsParentsOut)
{
    const DerivedEntryTable table;
    const TDriverRows rows =
        table.List(MakeDerivedEntryRow, DerivedEntryOf, {{BrandIndex::Sony, AnyModel(), MakeDevice<TestCamera>}},
                   {{kChannel, MakeDevice<TestChannelModel>, {}, CatalogueEntry::Hidden}});
    // The row handed to List comes first although the table was built earlier, and "Base" appears
    // nowhere.
    const std::array expected{std::pair(kChannel, CatalogueEntry::Hidden), std::pair(kCamera, CatalogueEntry::Listed),
                              std::pair(kTemplate, CatalogueEntry::Hidden)};
    ASSERT_EQ(rows.types.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(rows.types[i].type, expected[i].first) << i;
        EXPECT_EQ(rows.types[i].catalogue, expected[i].second) << i;
    }
    EXPECT_EQ(rows.types[1].make()->GetTypeName(), "Camera");
    EXPECT_FALSE(rows.types[1].makeTemplate);
    // The device comes from the maker in the entry, and the capabilities from the row itself.
    EXPECT_EQ(rows.types[2].make()->GetTypeName(), "Generic");
    EXPECT_EQ(rows.types[2].makeTemplate()->GetTypeName(), "Template");
    EXPECT_EQ(rows.rules.size(), 1u);
}

} // namespace
