/*
 * Checks the filters that stand for outside analysis systems: their default settings, their saving
 * and loading, and the inputs and ports they offer. A table gives each type a function that writes
 * its settings as text and one that changes them, and a single test takes every row through the
 * same save and load. The remaining tests cover rules of single connectors: stored points, usual
 * ports, the reset by mode 0, inputs by engine type, and the reserving of listening ports.
 */
#include "Analyse/QVBubbleFilterAnalyseConnectors.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Network/QVPortManager.h"
#include "System/Config/QVTVX.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace
{

constexpr CQVGUID kStream{4, 2};

// One row a connector: what a new one holds, and how to change every setting that it keeps.
struct TConnectorCase
{
    AnalyseType type;
    std::string_view className;
    std::function<std::string(CQVBubbleFilterAnalyseBasic&)> describe;
    std::function<void(CQVBubbleFilterAnalyseBasic&)> change;
    std::string_view fresh;
};

// Turns a function on a concrete connector into one on the base type, so that all rows fit one
// table. The cast is to a reference, so a filter of the wrong type throws instead of giving null.
// The body is copied into the result and may be a temporary.
template <class T>
auto As(auto&& body)
{
    return [body](CQVBubbleFilterAnalyseBasic& filter) { return body(dynamic_cast<T&>(filter)); };
}

std::string Remote(const CQVBubbleFilterAnalyseRemote& filter)
{
    return std::to_string(filter.GetMode()) + " " + filter.GetAddress() + ":" + std::to_string(filter.GetPort());
}

// For connectors with no settings of their own the name stands in: it is empty when new, hence the
// empty fresh text in their rows.
const auto kNothing = [](CQVBubbleFilterAnalyseBasic& filter) { return filter.GetName(); };
const auto kRename = [](CQVBubbleFilterAnalyseBasic& filter) { filter.SetName("Portail"); };

const std::vector<TConnectorCase> kConnectors{
    {AnalyseType::ACIC, "CQVBubbleFilterAnalyseACIC",
     As<CQVBubbleFilterAnalyseACIC>([](auto& f) { return Remote(f) + " " + f.GetExternalId() + "/" + f.GetStreamId(); }),
     As<CQVBubbleFilterAnalyseACIC>([](auto& f) {
         f.SetMode(1);
         f.SetAddress("10.0.0.7");
         f.SetPort(8080);
         f.SetExternalId("src");
         f.SetStreamId("s1");
     }),
     "0 0.0.0.0:80 /"},
    {AnalyseType::SafeZone, "CQVBubbleFilterAnalyseSafeZone", As<CQVBubbleFilterAnalyseSafeZone>([](auto& f) {
         // The reference is empty in a new filter, which leaves the two spaces in the expected
         // text.
         return std::to_string(static_cast<int>(f.GetVariant())) + " " + f.GetAddress() + ":" + std::to_string(f.GetPort()) +
                " " + f.GetReference() + " " + std::to_string(f.GetUserGUID().low);
     }),
     As<CQVBubbleFilterAnalyseSafeZone>([](auto& f) {
         f.SetVariant(SafeZoneVariant::Wintel);
         f.SetAddress("10.0.0.8");
         f.SetReference("ref");
         f.SetUserGUID({7, 7});
     }),
     "0 0.0.0.0:3333  0"},
    {AnalyseType::CanonIF, "CQVBubbleFilterAnalyseCanonIF", kNothing, kRename, ""},
    {AnalyseType::Survision, "CQVBubbleFilterAnalyseSurvision", As<CQVBubbleFilterAnalyseSurvision>(Remote),
     As<CQVBubbleFilterAnalyseSurvision>([](auto& f) {
         f.SetMode(1);
         f.SetAddress("10.0.0.9");
         f.SetPort(10002);
     }),
     "0 0.0.0.0:10001"},
    {AnalyseType::BoschTamper, "CQVBubbleFilterAnalyseBoschTamperDetection", kNothing, kRename, ""},
    {AnalyseType::HikvisionLPR, "CQVBubbleFilterAnalyseLPRHikvision", kNothing, kRename, ""},
    {AnalyseType::Quorvane, "CQVBubbleFilterAnalyseQuorvane", As<CQVBubbleFilterAnalyseQuorvane>([](auto& f) {
         const auto region = f.GetRegion();
         std::string text = std::to_string(f.GetEngineType()) + " " + std::to_string(f.GetAnalysisInterval());
         // std::to_string writes six decimals, and four characters keep two of them: 0.25 becomes
         // "0.250000" and then "0.25".
         for (const float side : {region.left, region.top, region.right, region.bottom})
             text += " " + std::to_string(side).substr(0, 4);
         return text;
     }),
     As<CQVBubbleFilterAnalyseQuorvane>([](auto& f) {
         f.SetEngineType(1);
         f.SetAnalysisInterval(300);
         f.SetRegion({0.5F, 0, 1, 0.25F});
     }),
     "0 333 0.00 0.00 1.00 1.00"},
    {AnalyseType::AxisPD, "CQVBubbleFilterAnalyseAxisPD", kNothing, kRename, ""},
    {AnalyseType::Vaxtor, "CQVBubbleFilterAnalyseLPRVaxtor",
     As<CQVBubbleFilterAnalyseLPRVaxtor>([](auto& f) { return std::to_string(f.GetPort()); }),
     As<CQVBubbleFilterAnalyseLPRVaxtor>([](auto& f) { f.SetPort(9555); }), "9090"},
    {AnalyseType::Absys, "CQVBubbleFilterAnalyseLPRAbsys",
     As<CQVBubbleFilterAnalyseLPRAbsys>([](auto& f) { return f.GetAddress() + ":" + std::to_string(f.GetPort()); }),
     As<CQVBubbleFilterAnalyseLPRAbsys>([](auto& f) {
         f.SetAddress("10.0.0.10");
         f.SetPort(8001);
     }),
     "127.0.0.1:8000"},
};

} // namespace

TEST(Connectors, KeepTheirSettingsThroughASaveAndStartNothing)
{
    for (const TConnectorCase& row : kConnectors)
    {
        SCOPED_TRACE(row.className);
        CQVListBubbleFilterAnalyse saved;
        CQVBubbleFilterAnalyseBasic& filter = *saved.CreateByType(row.type);
        EXPECT_EQ(filter.GetClassName(), row.className);
        EXPECT_EQ(row.describe(filter), row.fresh);
        // Set before the row's change, since some rows change the name themselves and theirs has
        // to be the one that is saved.
        filter.SetName("Entrée");
        filter.SetStream(kStream);
        row.change(filter);
        const std::string changed = row.describe(filter);
        EXPECT_NE(changed, row.fresh);

        CQVTVX tree;
        saved.SaveTVX(tree);
        // The original goes before its copy is loaded, so the two never exist side by side and
        // cannot compete for a listening port.
        saved.Clear();
        CQVListBubbleFilterAnalyse loaded;
        loaded.LoadTVX(tree);
        ASSERT_EQ(loaded.GetSize(), 1);
        CQVBubbleFilterAnalyseBasic& back = *loaded.GetAt(0);
        EXPECT_EQ(back.GetType(), row.type);
        EXPECT_EQ(back.GetStreamGUID(), kStream);
        EXPECT_EQ(row.describe(back), changed);

        // Capturing starts only now, so the warning has to come from StartAll and not from
        // loading.
        const test::LogCapture log(LogLevel::Warning);
        loaded.StartAll();
        EXPECT_FALSE(back.IsStarted());
        EXPECT_TRUE(log.Contains("keeps its settings but receives nothing")) << log.Text();
        loaded.StopAll();
    }
}

TEST(Connectors, KeepThePointsTheyWereStoredWith)
{
    CQVTVX tree;
    {
        // The two guards close in reverse order at the end of the block, so the IO branch ends
        // inside its FILTER branch.
        const auto filter = tree.WriteBranch("FILTER");
        tree.AddInt("TYPE", static_cast<int32_t>(AnalyseType::BoschTamper));
        const auto point = tree.WriteBranch("IO");
        tree.AddString("NAME", "tamper");
    }
    CQVListBubbleFilterAnalyse filters;
    filters.LoadTVX(tree);
    CQVTVX saved;
    filters.SaveTVX(saved);
    std::vector<std::string> names;
    // Saving to a second tree shows that the point was really loaded and written again. A single
    // name also rules out a default point added beside the stored one.
    saved.ForEachBranch("FILTER", [&] { saved.ForEachBranch("IO", [&] { names.push_back(saved.GetStringOr("NAME")); }); });
    EXPECT_THAT(names, ElementsAre("tamper"));
}

TEST(Connectors, SafeZoneMovesOnlyTheUsualPortOfTheOtherVariant)
{
    // 3333 is usual for Server and 5000 for Wintel. A change of variant replaces the port only if
    // it still is the usual one, so the 4000 chosen by hand stays.
    CQVBubbleFilterAnalyseSafeZone filter;
    filter.SetVariant(SafeZoneVariant::Server);
    EXPECT_EQ(filter.GetPort(), 3333);
    filter.SetVariant(SafeZoneVariant::Wintel);
    EXPECT_EQ(filter.GetPort(), 5000);
    filter.SetVariant(SafeZoneVariant::Server);
    EXPECT_EQ(filter.GetPort(), 3333);
    filter.SetPort(4000);
    filter.SetVariant(SafeZoneVariant::Wintel);
    EXPECT_EQ(filter.GetPort(), 4000);
}

TEST(Connectors, ModeZeroPutsTheServerBackToItsDefaults)
{
    CQVBubbleFilterAnalyseACIC acic;
    // Mode 1 is set first and the values after it, so that the return to mode 0 has something to
    // clear: address, port and external id all go back.
    acic.SetMode(1);
    acic.SetAddress("10.1.1.1");
    acic.SetPort(81);
    acic.SetExternalId("x");
    acic.SetMode(0);
    EXPECT_EQ(std::tuple(acic.GetAddress(), acic.GetPort(), acic.GetExternalId()), std::tuple("0.0.0.0", 80, ""));
}

TEST(Connectors, PeopleAnalyticsOfferTheInputsOfTheirEngine)
{
    CQVBubbleFilterAnalyseQuorvane filter;
    // Reads the inputs until GetIO gives null, so both their number and their order are compared.
    const auto offered = [&] {
        std::vector<int32_t> types;
        for (int index = 0; CQVInputLogic* input = filter.GetIO(index); ++index)
            types.push_back(input->GetEventType());
        return types;
    };
    EXPECT_THAT(offered(), ElementsAre(0));
    filter.SetEngineType(1);
    EXPECT_THAT(offered(), ElementsAre(1, 2, 3, 4));
    filter.SetEngineType(5);
    EXPECT_THAT(offered(), ElementsAre(5, 6));
    // An engine type that has no inputs gives an empty list, and GetIO gives null at once.
    filter.SetEngineType(9);
    EXPECT_THAT(offered(), ElementsAre());
}

// The automaton links to these inputs by their GUIDs, whichever engine type is stored after them.
TEST(Connectors, PeopleAnalyticsKeepTheGUIDsOfAllTheirInputs)
{
    CQVListBubbleFilterAnalyse saved;
    auto& filter = dynamic_cast<CQVBubbleFilterAnalyseQuorvane&>(*saved.CreateByType(AnalyseType::Quorvane));
    // Engine type 1 offers four inputs, so the comparison covers several GUIDs and their order.
    filter.SetEngineType(1);
    std::vector<CQVGUID> guids;
    for (int index = 0; CQVInputLogic* input = filter.GetIO(index); ++index)
        guids.push_back(input->GetGUID());
    CQVTVX tree;
    saved.SaveTVX(tree);

    CQVListBubbleFilterAnalyse loaded;
    loaded.LoadTVX(tree);
    std::vector<CQVGUID> back;
    for (int index = 0; CQVInputLogic* input = loaded.GetAt(0)->GetIO(index); ++index)
        back.push_back(input->GetGUID());
    EXPECT_EQ(back, guids);
}

TEST(Connectors, PlateListenersTakeTheirOwnPortAndGiveItBack)
{
    uint16_t first = 0;
    {
        CQVBubbleFilterAnalyseLPRVaxtor one;
        CQVBubbleFilterAnalyseLPRVaxtor two;
        first = one.GetPort();
        // At least, not equal: the test still passes if the first port is already taken.
        EXPECT_GE(first, CQVBubbleFilterAnalyseLPRVaxtor::kFirstPort);
        EXPECT_GT(two.GetPort(), first);
        EXPECT_TRUE(GetPortManager().IsReserved(two.GetPort()));
    }
    // Both listeners are gone at the end of the block, and their ports with them, so the next one
    // gets the lowest again instead of a third.
    EXPECT_FALSE(GetPortManager().IsReserved(first));
    CQVBubbleFilterAnalyseLPRVaxtor again;
    EXPECT_EQ(again.GetPort(), first);
}
