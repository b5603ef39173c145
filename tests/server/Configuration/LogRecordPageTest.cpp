/*
 * Checks the log store's page: how a stored retention and size are shown, what a typed value does
 * to the stored settings, and how the shared global settings take over. OpenOn puts settings in
 * the filter log server and then opens the dialog on the first child of the "Historique" node.
 * Enter then types on that page, and Stored() reads back the same settings object that the page
 * writes.
 */
#include "App/QVFilterLogServer.h"
#include "App/Retention.h"
#include "DialogFixture.h"
#include "PageShots.h"

using namespace test;

namespace
{

class LogRecordPage : public DialogFixture
{
protected:
    TStoreSettings& Stored() { return m_app.GetFilterLogServer().GetStoreSettings(); }

    void OpenOn(const TStoreSettings& settings)
    {
        Stored() = settings;
        Open();
        m_dialog->SetShowAdvanced(true);
        const auto items = Tree().findItems(u"Historique"_qs, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty());
        Tree().setCurrentItem(items.front()->child(0));
        QApplication::processEvents();
    }

    // The unit is chosen on both sides of the number, so the pair stands as given whichever of the
    // edits makes the page store.
    void Enter(std::string_view number, std::string_view unit)
    {
        Choose(*m_dialog, "retentionUnit", unit);
        Type("retention", number);
        Choose(*m_dialog, "retentionUnit", unit);
    }
};

TEST_F(LogRecordPage, ShowsRetentionInItsUnitAndStoresOnlyOneWithinAYear)
{
    struct TShown
    {
        uint32_t minutes;
        std::string number;
        std::string unit;
    };
    // The largest unit that divides the minutes is shown: 2880 is 2 days, 1500 is 25 whole hours
    // but no whole day. 90 minutes round down to 1 hour, and 0 means no limit.
    for (const TShown& row :
         {TShown{2880, "2", "Jour(s)"}, {1500, "25", "Heure(s)"}, {90, "1", "Heure(s)"}, {0, "Infini", "Heure(s)"}})
    {
        OpenOn({.useGlobal = false, .periodMinutes = row.minutes, .sizeMegabytes = 2048});
        EXPECT_EQ(TextOf(*m_dialog, "retention"), row.number) << row.minutes;
        EXPECT_EQ(TextOf(*m_dialog, "retentionUnit"), row.unit) << row.minutes;
        EXPECT_EQ(TextOf(*m_dialog, "size"), "2");
        EXPECT_EQ(TextOf(*m_dialog, "sizeUnit"), "Go");
    }

    // Out of range, and whatever it would wrap to, a retention is refused with its message and the stored one comes back.
    struct TTyped
    {
        std::string_view number;
        std::string_view unit;
        std::optional<uint32_t> minutes;
    };
    // 365 days are 525600 minutes, the longest accepted; 8761 hours are 525660. In 32 bits,
    // 178956971 days would wrap to 480 minutes and 4294967297 hours to 1.
    for (const TTyped& row : {TTyped{"3", "Heure(s)", 180},
                              {"400", "Jour(s)", {}},
                              {"178956971", "Jour(s)", {}},
                              {"4294967297", "Heure(s)", {}},
                              {"365", "Jour(s)", 525600},
                              {"8761", "Heure(s)", {}}})
    {
        Choose(*m_dialog, "retentionUnit", row.unit);
        // Read after the unit choice, so that what this choice may store is not counted as the
        // typed number's effect.
        const uint32_t before = Stored().periodMinutes;
        Enter(row.number, row.unit);
        EXPECT_EQ(m_screen.TakeMessages().size(), row.minutes ? 0u : 1u) << row.number;
        EXPECT_EQ(Stored().periodMinutes, row.minutes.value_or(before)) << row.number;
        if (!row.minutes)
        {
            EXPECT_EQ(TextOf(*m_dialog, "retention"), std::to_string(ViewRetention(before).number)) << row.number;
        }
    }
    // Unlike a retention, a size too large for 32 bits is not refused but held at the maximum.
    Type("size", "99999999999");
    Choose(*m_dialog, "sizeUnit", "Go");
    EXPECT_EQ(Stored().sizeMegabytes, UINT32_MAX);
    CheckShots(*m_dialog, "log-record");
    SetLanguage("FR");

    Click("global");
    EXPECT_TRUE(Stored().useGlobal);
    EXPECT_EQ(Stored().periodMinutes, m_app.GetSettings().retentionMinutes);
    EXPECT_FALSE(Find(*m_dialog, "retention").isEnabled());
}

} // namespace
