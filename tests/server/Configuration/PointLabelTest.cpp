#include "Pages/PointLabel.h"
#include "Bubble/IO/QVEventInputs.h"
#include "Bubble/IO/QVInputs.h"
#include "Bubble/IO/QVOutputs.h"
#include "DialogFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

struct LabelCase
{
    std::unique_ptr<CQVIOBasic> point;
    std::string english;
    std::string german;
};

std::unique_ptr<CQVIOBasic> MakePoint(std::unique_ptr<CQVIOBasic> point, std::string_view keyword, std::string_view name,
                                      std::string_view owner)
{
    if (!keyword.empty())
        point->SetKeyword(keyword);
    point->SetName(name);
    point->SetOwnerName(owner);
    return point;
}

// The lists show points by these labels; a user never reads a keyword path such as vinput."button" or motion.'cam0'.
using PointLabel = DialogFixture; // for the application's table of texts

TEST_F(PointLabel, NamesTheKindTheNameAndTheOwnerInTheLanguage)
{
    std::vector<LabelCase> cases;
    cases.push_back({MakePoint(std::make_unique<CQVInputVirtual>(), {}, "button", {}), "Virtual input \"button\"",
                     "Virtueller Eingang \"button\""});
    cases.push_back({MakePoint(std::make_unique<CQVIOPreposition>(), {}, {}, "gate"), "Preset (gate)", "Preset-Position (gate)"});
    cases.push_back({MakePoint(std::make_unique<CQVIOBasic>(), "motion", {}, "cam0"), "Motion detection (cam0)",
                     "Bewegungserkennung (cam0)"});
    cases.push_back({MakePoint(std::make_unique<CQVIOBasic>(), "system.record.write_error", "/", {}),
                     "Recording write error \"/\"", "Schreibfehler der Aufzeichnung \"/\""});
    cases.push_back({MakePoint(std::make_unique<CQVIODeviceConnect>(), {}, {}, "HTTP/RTSP : 10.0.0.7:8554"),
                     "Device connection (HTTP/RTSP : 10.0.0.7:8554)", "Geräteverbindung (HTTP/RTSP : 10.0.0.7:8554)"});
    cases.push_back(
        {MakePoint(std::make_unique<CQVIOBasic>(), "sound", {}, "hall"), "Sound detection (hall)", "Geräuscherkennung (hall)"});
    // A till's events are the server's own words, not keys.
    auto priceChange = std::make_unique<CQVIOTicketCaisse>();
    priceChange->SetEventType(2);
    cases.push_back({MakePoint(std::move(priceChange), {}, {}, "till"), "Till receipt: price change (till)",
                     "Kassenbon: Preisänderung (till)"});
    auto other = std::make_unique<CQVIOTicketCaisse>();
    other->SetEventType(5);
    cases.push_back({MakePoint(std::move(other), {}, {}, {}), "Till receipt: other event", "Kassenbon: sonstiges Ereignis"});
    cases.push_back(
        {MakePoint(std::make_unique<CQVIOTicketCaisse>(), {}, {}, {}), "Till receipt: undefined", "Kassenbon: undefiniert"});
    cases.push_back({MakePoint(std::make_unique<CQVIOACIC>(), {}, {}, "hall"), "ACIC undefined (hall)", "ACIC undefined (hall)"});
    // A keyword that merely begins like a known one is not taken for it, and one the table does not know stays as it is.
    cases.push_back(
        {MakePoint(std::make_unique<CQVIOBasic>(), "inputs.extra", "x", {}), "inputs.extra \"x\"", "inputs.extra \"x\""});

    for (const auto& [point, english, german] : cases)
    {
        test::SetLanguage("EN");
        EXPECT_EQ(GetPointLabel(*point), english) << point->GetFullName();
        test::SetLanguage("DE");
        EXPECT_EQ(GetPointLabel(*point), german) << point->GetFullName();
    }
}

// Two cameras at one address have the same label; their streams' names tell their points apart, as the tree does.
TEST_F(PointLabel, ADevicesPointsNameItsStream)
{
    test::SetLanguage("EN");
    std::vector<std::string> labels;
    for (const std::string name : {"Gate", "Yard"})
    {
        CQVPeriphBasic& camera = AddCamera(name);
        camera.SetAddress("10.0.0.7");
        camera.ValidateSettings();
        labels.push_back(GetPointLabel(camera.GetConnectPoint()));
    }
    EXPECT_THAT(labels, testing::ElementsAre(testing::StartsWith("Device connection (Gate, HTTP/RTSP camera: 10.0.0.7:"),
                                             testing::StartsWith("Device connection (Yard, HTTP/RTSP camera: 10.0.0.7:")));
}

} // namespace
