/*
 * Drives the configuration dialog's device pages through their widgets and checks what ends up in
 * the application's device and stream lists. DevicePages opens the dialog on DialogFixture's
 * application and gives the "listperiph" node a page whose search returns the records queued in
 * g_network, so that a test decides what is found. A test queues records or fills in the chooser,
 * clicks widgets by name, and lets OnNextDialog, CatchSummary and m_screen answer the modal
 * windows. Leaving a page by selecting another node stores it, which is why many tests select
 * "Périphériques" before they read a device.
 */
#include "Bubble/IO/QVListIO.h"
#include "DialogFixture.h"
#include "PageShots.h"
#include "Pages/Devices/QVDialConfigCOM.h"
#include "Pages/Devices/QVPeriphView.h"
#include "Pages/Devices/QVPropPageListPeriph.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "support/Discovery/DiscoveryCaptures.h"
#include "support/NetworkNamespace.h"

#include "support/OnvifCamera.h"
#include "support/VendorCamera.h"
#include <QLabel>

using namespace test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace
{

// Writes a model tree as one line. A node with a non-zero type is a model and ends with ";"; a
// node without one is a group and puts its children in brackets, so the model V under its maker
// gives "Vivotek[V;]".
std::string Outline(const std::vector<TModelNode>& nodes)
{
    std::string text;
    for (const TModelNode& node : nodes)
        text += node.text + (node.type ? ";" : "[" + Outline(node.children) + "]");
    return text;
}

// Makers come in alphabetical order, whatever the case; models keep the byte order of their names.
TEST(ModelCatalogue, GroupsModelsByVendorInAlphabeticalOrder)
{
    const auto row = [](PeriphType type, std::string name, bool ptz = false) {
        return TTypeRow{type,
                        [=] { return std::make_unique<CQVPeriphModel>(TDeviceModel{.type = type, .name = name, .ptz = {ptz}}); }};
    };
    // The rows are out of order on purpose, and their names say nothing of the maker. The expected
    // tree has no leaf "any" or "odd": Axis has "AXIS (VAPIX V3.0)" ahead of its two groups
    // instead, and "odd" appears under no maker.
    const DeviceFactory factory({row(0x01020001, "Agix 1"), row(0x01010002, "AXIS 3"), row(0x01010001, "AXIS 2", true),
                                 row(0x01010074, "any"), row(0x02030001, "V"), row(0x04010001, "relay"), row(0x04050001, "PIE"),
                                 row(0x01FF0001, "odd")},
                                {});
    CQVPeriphView catalogue;
    catalogue.BuildCatalogue(factory);
    // The second build must replace the first one: if it appended to it, the models would come
    // twice in the outline.
    catalogue.BuildCatalogue(factory);
    // Cameras get one more level than the other categories: the ptz flag puts "AXIS 2" under "PTZ"
    // and "AXIS 3" under "Fixes". Encoders and I/O devices stand directly under their maker.
    EXPECT_EQ(Outline(catalogue.FillModelTree()), "Caméras[Agix[Fixes[Agix 1;]]"
                                                  "Axis Communications[AXIS (VAPIX V3.0);PTZ[AXIS 2;]Fixes[AXIS 3;]]]"
                                                  "Encodeurs vidéo[Vivotek[V;]]Entrées/Sorties[Advantech[relay;]Optex[PIE;]]");
    EXPECT_EQ(Outline(catalogue.FillModelTree(DeviceCategory::VideoServer)), "Encodeurs vidéo[Vivotek[V;]]");
}

TEST(ModelCatalogue, ListsTheIODevicesUnderTheirMakers)
{
    CQVPeriphView catalogue;
    catalogue.BuildCatalogue(GetDeviceFactory());
    EXPECT_EQ(
        Outline(catalogue.FillModelTree(DeviceCategory::IODevice)),
        "Entrées/Sorties[Advantech[Advantech ADAM (Modbus TCP);Advantech ADAM-6050;Advantech ADAM-6066;Advantech ADAM-6250;]"
        "Axis Communications[AXIS P8221;]BlueEyeVideo[BlueEyeVideo BTOP;]Fiber SenSys[Fiber SenSys (API V1.0);]Optex[Optex "
        "PIE-1;]]");
}

// What the next search will find. It is global, hence shared by the tests: a refresh empties it,
// so a test that queues records has to click "refresh" or the next test's search would find them.
CQVPeriphInstaller::Results g_network;

std::unique_ptr<CQVMyPropertyPage> MakeListPage(CQVMyApp& app)
{
    // The search only moves the queued records into the page's own results, so it sends nothing
    // and a second refresh finds nothing more.
    return std::make_unique<CQVPropPageListPeriph>(app.GetDeviceList(), [](CQVPeriphInstaller::Results& found) {
        for (auto& record : g_network.RemoveAll())
            found.Add(std::move(record));
    });
}

class DevicePages : public DialogFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it starts the application and chooses French; the dialog is
        // built on the one, and the label selected below is in the other.
        DialogFixture::SetUp();
        // Only the device list gets the replaced search; the other nodes keep their ordinary
        // pages. A test that wants the real search calls Open() again without a finder.
        Open([](const CQVTreeObject& node) { return node.IsKind("listperiph") ? MakeListPage : FindPageFactory(node); });
        Select("Périphériques");
    }

    // Looks the device up at each call, so a test reads the present one even after a replacement
    // or a detection. The index counts from 0 and must be that of an existing device, since the
    // result is dereferenced.
    CQVPeriphBasic& Device(int index = 0) const { return *m_app.GetDeviceList().GetAt(index); }

    static void Pick(QWidget& chooser, std::string_view model)
    {
        auto& models = Find<QTreeWidget>(chooser, "models");
        // The search is recursive because models lie under a category and a maker. The text must
        // match exactly; value(0) is null when no row does, and the chooser then has no current
        // model.
        models.setCurrentItem(models.findItems(ToQString(model), Qt::MatchExactly | Qt::MatchRecursive).value(0));
    }

    // Adds a device through the chooser. The handler has to be set before the click on "add",
    // since that click returns only once the modal chooser is closed. beforeOK runs with the
    // fields already filled in, just ahead of the final "ok".
    void AddByHand(std::string_view model, std::string_view address, uint16_t port, TAction beforeOK = {})
    {
        // The copies captured here are views, not strings: they stay valid because the chooser
        // opens and closes within the click below, while the caller's arguments still exist.
        OnNextDialog([=](QWidget& chooser) {
            Pick(chooser, model);
            EXPECT_EQ(TextOf(chooser, "address"), ""); // no address until one is typed
            test::Type(chooser, "address", address);
            test::Type(chooser, "port", std::to_string(port));
            if (beforeOK)
                beforeOK();
            test::Click(chooser, "ok");
        });
        Click("add");
    }

    // Dismisses, with Escape, the summary of the next installation.
    std::unique_ptr<QTimer> CatchSummary(std::string& summary)
    {
        // The summary runs its own event loop inside the click that installs, so a timer has to
        // read and close it. The caller keeps the returned timer for as long as a summary may
        // come, and declares the string before it, because the timer writes to that string by
        // reference.
        return std::unique_ptr<QTimer>(StartTimer(m_dialog.get(), std::chrono::milliseconds(10), [&summary] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Other modal windows, such as the chooser, have no direct child called "summary" and
            // are left alone. If no summary ever opens the string stays empty, which some tests
            // check.
            if (!dialog || !dialog->findChild<QWidget*>(ToQString("summary"), Qt::FindDirectChildrenOnly))
                return;
            summary = TextOf(*dialog, "summary");
            QTest::keyClick(dialog, Qt::Key_Escape);
        }));
    }
};

TEST_F(DevicePages, AddsASeriesByHandAndDeletesOne)
{
    // The callback tries "ok" twice in vain: first with a quantity of 0, then with the default
    // login unticked and no user typed. Both refusals leave the chooser open, so that the last
    // "ok", the one in AddByHand, installs two devices.
    AddByHand("Caméra HTTP/RTSP", "192.168.000.255", 8080, [] {
        QWidget& chooser = *QApplication::activeModalWidget();
        test::Type(chooser, "quantity", "0");
        test::Click(chooser, "ok");
        test::Type(chooser, "quantity", "2");
        test::Click(chooser, "defaultLogin");
        test::Click(chooser, "ok");
        test::Type(chooser, "user", "me");
        CheckShots(chooser, "device-chooser");
        test::SetLanguage("FR");
    });
    // One message for each refused "ok", in the order of the attempts.
    EXPECT_THAT(m_screen.TakeMessages(),
                ElementsAre("Vous devez installer au moins un périphérique.", "Le nom de l'utilisateur ne doit pas être vide !"));
    ASSERT_EQ(m_app.GetVideoList().size(), 2u);
    // A generic camera's streams go to the port that was typed, which the tree shows.
    EXPECT_EQ(Selected(), "Caméra HTTP/RTSP : 192.168.0.255:8080");
    EXPECT_EQ(Device().GetVideoList(0)->GetHead()->GetPort(), 8080);
    EXPECT_EQ(Device().GetUser(), "me");
    EXPECT_THAT(FindUntranslatedTexts(*m_dialog), IsEmpty());
    Screenshot(*m_dialog, "device-connection");

    // The answer is queued before the click because the question is asked, and must be answered,
    // during it.
    m_screen.answers = {true};
    Click("delete");
    ASSERT_EQ(m_app.GetVideoList().size(), 1u);
    // The deleted device was the selected one, 192.168.0.255. The second of the series remains,
    // and its address shows the carry: 255 + 1 gives 0 in the last part and turns the third part
    // from 0 into 1.
    EXPECT_EQ(Device().GetAddress(), "192.168.1.0");
}

TEST_F(DevicePages, StoresTheConnectionOnlyOnceItIsWhole)
{
    AddByHand("Caméra HTTP/RTSP", "10.0.0.1", 80);
    Click("ssl");
    // Ticking SSL replaces the typed port 80 with 443, the usual port of HTTPS.
    EXPECT_EQ(TextOf(*m_dialog, "port"), "443");
    Type("address", "camera");
    Type("port", "70000");
    // The field does not take the last digit: 7000 is a port, 70000 would exceed 65535.
    EXPECT_EQ(TextOf(*m_dialog, "port"), "7000");
    // The tree follows the typing at once, although the device itself still has its former address
    // and port.
    EXPECT_EQ(Selected(), "Caméra HTTP/RTSP : camera:7000");
    Click("authentication");
    Select("Périphériques");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez saisir un nom d'utilisateur et un mot de passe."));
    // The refusal is for the page as a whole: the address was valid, yet it is not stored while
    // the login is incomplete. The page stays open with what was typed, so adding the password is
    // enough for the next attempt.
    EXPECT_EQ(Device().GetAddress(), "10.0.0.1");
    Type("password", "secret");
    Select("Périphériques");
    EXPECT_EQ(Device().GetLabel(), "Caméra HTTP/RTSP : camera:7000");
    EXPECT_EQ(Device().GetPort(), 7000);
    EXPECT_EQ(Device().GetPassword(), "secret");
}

// Its talk-back has no port field: it goes where the device's page sends the device.
TEST_F(DevicePages, ASpeakerAddedByHandFollowsItsDeviceToAnotherPort)
{
    AddByHand("Zavio D510", "10.0.0.1", 80);
    // Ticking the box gives the device a speaker, which starts on the device's port, 80.
    Click("audioOut");
    Select("Périphériques");
    m_app.RefreshAll();
    ASSERT_EQ(Device().GetSpeakerList().GetHead()->GetPort(), 80);

    // The page was left to store the speaker, so it has to be opened again before the port can be
    // typed.
    Select(Device().GetLabel());
    Type("port", "8081");
    Select("Périphériques");
    m_app.RefreshAll();
    EXPECT_EQ(Device().GetSpeakerList().GetHead()->GetPort(), 8081);
}

TEST_F(DevicePages, ACameraThatWasSilentWhenAddedGetsItsStreamLaterAndCanBeReplaced)
{
    const OnvifCamera camera;
    std::string summary;
    const auto catcher = CatchSummary(summary);
    // Nothing listens on the free port, so the detection fails while the device is being added.
    // The device is kept all the same, which lets the page try again with the right port.
    AddByHand("ONVIF (V2.0)", "127.0.0.1", FreePort());
    EXPECT_THAT(summary, HasSubstr("L'auto-configuration de certains"));
    Click("autoConfigure");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Impossible d'identifier le périphérique."));
    Type("port", std::to_string(camera.Port()));
    Click("autoConfigure");
    ASSERT_EQ(m_app.GetVideoList().size(), 1u);
    ASSERT_EQ(Device().GetModuleIOList().GetSize(), 1); // for its two relays
    EXPECT_EQ(Device().GetModuleIOList().GetHead()->GetOutputs().size(), 2u);
    Device().ClearModuleIOList(); // as a camera stored without it
    // The PTZ goes with its presets and tours, so unticking it asks first; "Non" keeps it, ticked.
    m_screen.answers = {false, true};
    // Three clicks on the box: the first is answered "no" and changes nothing, the second is
    // answered "yes" and removes the PTZ, the third puts it back. Only the two that untick it ask
    // a question.
    Click("ptz");
    EXPECT_TRUE(Device().GetPTZ());
    EXPECT_TRUE(Find<QCheckBox>(*m_dialog, "ptz").isChecked());
    Click("ptz");
    EXPECT_THAT(m_screen.TakeMessages(),
                ElementsAre("Êtes-vous sûr de vouloir supprimer 'PTZ' ?", "Êtes-vous sûr de vouloir supprimer 'PTZ' ?"));
    EXPECT_FALSE(Device().GetPTZ());
    Click("ptz");
    EXPECT_TRUE(Device().GetPTZ());
    // Ticking the PTZ again also brought back the relay module that was cleared above.
    ASSERT_EQ(Device().GetModuleIOList().GetSize(), 1);
    m_app.RefreshAll();
    // The second of the two relays. RefreshAll has to come first for the application's own list of
    // outputs to be compared with the device's.
    const CQVIOBasic* relay = Device().GetModuleIOList().GetHead()->GetOutputs().at(1);
    EXPECT_TRUE(m_app.GetOutputPoints().Contains(relay));

    // Kept as a copy, to be compared after the new detection and after the replacement: rights
    // refer to a stream by this identifier, so a new one would cut users off from the camera.
    const CQVGUID stream = m_app.GetVideoList().at(0)->GetGUID();
    // Asked again, the camera keeps its stream, and with it the rights that users hold on it.
    AddUser("anne").SetRight(stream, Right::LiveRead, true);
    Click("autoConfigure");
    m_app.RefreshAll();
    ASSERT_EQ(m_app.GetVideoList().size(), 1u);
    EXPECT_EQ(m_app.GetVideoList().at(0)->GetGUID(), stream);
    m_screen.answers = {true};
    // Only the model is picked. The checks below show that the replacement takes over the address,
    // the port and the stream's identifier from the device it replaces.
    OnNextDialog([](QWidget& chooser) {
        Pick(chooser, "Caméra HTTP/RTSP");
        test::Click(chooser, "ok");
    });
    Click("replace");
    EXPECT_EQ(Selected(), "Caméra HTTP/RTSP : 127.0.0.1:" + std::to_string(camera.Port()));
    EXPECT_EQ(Device().GetPort(), camera.Port());
    EXPECT_EQ(m_app.GetVideoList().at(0)->GetGUID(), stream);
}

TEST_F(DevicePages, AnAxisCameraIsDetectedFromItsPageAndAFailedDetectionLeavesIt)
{
    // This camera wants a login. The device is first added without one, so its detection fails and
    // it keeps the general type that was picked.
    test::VendorCamera camera({{"axis", "axis-v3"}}, {"--user", "root", "--password", "vurk"});
    std::string summary;
    const auto catcher = CatchSummary(summary);
    AddByHand("AXIS (VAPIX V3.0)", "127.0.0.1", camera.Port("axis"));
    EXPECT_THAT(summary, HasSubstr("L'auto-configuration de certains")); // without a login
    EXPECT_EQ(Device().GetTypeName(), "AXIS (VAPIX V3.0)");
    Click("authentication");
    Type("user", "root");
    Type("password", "vurk");
    Click("autoConfigure");
    ASSERT_EQ(m_app.GetVideoList().size(), 1u);
    // A successful detection narrows the general type down to the model that the camera reports.
    EXPECT_EQ(Device().GetTypeName(), "AXIS P1344");
    EXPECT_TRUE(Device().GetDescriptor().HasVideoCodec(0, kCodecH264));
    const CQVGUID stream = m_app.GetVideoList().at(0)->GetGUID();

    // From here on the camera refuses one request that the detection makes. The failure must leave
    // the earlier result untouched: type, configured state, and the stream with its identifier.
    camera.Command("axis", "refuse /axis-cgi/param.cgi?action=list&group=Properties.API");
    Click("autoConfigure");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Impossible d'identifier le périphérique."));
    EXPECT_EQ(Device().GetTypeName(), "AXIS P1344");
    EXPECT_TRUE(Device().IsConfigured());
    ASSERT_EQ(m_app.GetVideoList().size(), 1u);
    EXPECT_EQ(m_app.GetVideoList().at(0)->GetGUID(), stream);
    // Counted over the whole test: three detections were started, and the camera was asked for its
    // brand once.
    EXPECT_EQ(camera.CountRequests("axis", "GET /axis-cgi/param.cgi?action=list&group=Brand"), 1);
}

TEST_F(DevicePages, AFoundEncoderIsAddedWithAllItsChannels)
{
    // Two sources, hence two channels: the single found record has to give two video streams.
    const OnvifCamera encoder({"--sources", "2"});
    const std::string service = "http://127.0.0.1:" + std::to_string(encoder.Port()) + "/onvif/device_service";
    CQVPeriphInstaller::AddIfNew(g_network, {BrandIndex::ONVIF, "Encoder", "", "127.0.0.1", "", service});
    // This record has a maker but no model that can be built, and its address is more than a plain
    // host.
    CQVPeriphInstaller::AddIfNew(g_network, {BrandIndex::Zavio, "Unknown", "", "99.0.0.1/evil"});
    Click("refresh");
    Click("addSelected");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez sélectionner au moins un périphérique."));

    auto& list = Find<QTreeWidget>(*m_dialog, "found");
    // Fixes the order of the rows, which the check of their fifth column further down depends on.
    list.sortByColumn(2, Qt::AscendingOrder);
    ASSERT_EQ(list.topLevelItemCount(), 2);
    // The signal is emitted directly for both rows. Only one page is opened: the row whose address
    // contains a slash opens nothing.
    for (const int row : {0, 1})
        Q_EMIT list.itemDoubleClicked(list.topLevelItem(row), 0);
    EXPECT_THAT(m_screen.opened, ElementsAre("http://127.0.0.1"));

    std::string summary;
    const auto catcher = CatchSummary(summary);
    list.selectAll();
    Click("addSelected");
    // The two records are handled separately: the summary reports the one that was not recognised,
    // while the other is added with both its channels.
    EXPECT_THAT(summary, HasSubstr("non reconnus"));
    EXPECT_EQ(m_app.GetVideoList().size(), 2u);
    Screenshot(*m_dialog, "device-channels");
    // Read before the click, because the stream is gone by the time the message is compared.
    const std::string firstChannel = m_app.GetVideoList().front()->GetName();
    m_screen.answers = {true};
    Click("channel1");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Êtes-vous sûr de vouloir supprimer '" + firstChannel + "' ?"));
    EXPECT_EQ(m_app.GetVideoList().size(), 1u);

    Select("Périphériques");
    // The two texts are joined in row order: "-" for the first row, "OUI" for the second.
    EXPECT_EQ(FromQString(list.topLevelItem(0)->text(4) + list.topLevelItem(1)->text(4)), "-OUI");
    SetLanguage("EN");
    Screenshot(*m_dialog, "device-list");
}

TEST_F(DevicePages, FoundIODevicesAreAddedWithTheirModels)
{
    CQVPeriphInstaller::AddIfNew(g_network, {BrandIndex::Advantech, "ADAM6050", "00-D0-C9-01-02-03", "10.1.0.8"});
    CQVPeriphInstaller::AddIfNew(g_network, {BrandIndex::BlueEyeVideo, "", "00-D0-C9-01-02-04", "10.1.0.9"});
    CQVPeriphInstaller::AddIfNew(g_network, {BrandIndex::FiberSenSys, "FS", "00-D0-C9-01-02-05", "10.1.0.10"});
    Click("refresh");
    auto& list = Find<QTreeWidget>(*m_dialog, "found");
    ASSERT_EQ(list.topLevelItemCount(), 3);
    std::string summary;
    const auto catcher = CatchSummary(summary);
    list.selectAll();
    // With the box unticked and no user typed the whole addition is refused, so the device list is
    // still empty. Ticking it again below lets the same selection through.
    Click("defaultLogin"); // neither the factory's login nor one typed
    Click("addSelected");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez saisir un utilisateur et un mot de passe."));
    EXPECT_EQ(m_app.GetDeviceList().GetSize(), 0);
    Click("defaultLogin");
    Click("addSelected");
    EXPECT_EQ(summary, ""); // nothing to report: all were recognised
    ASSERT_EQ(m_app.GetDeviceList().GetSize(), 3);
    // Finds a device by address, so that the test does not depend on the order in which the three
    // were added. For an unknown address it records a failure and returns the first device, as a
    // reference has to refer to something.
    const auto at = [&](std::string_view address) -> const CQVPeriphBasic& {
        for (int index = 0; index < 3; ++index)
        {
            if (Device(index).GetAddress() == address)
                return Device(index);
        }
        ADD_FAILURE() << address;
        return Device(0);
    };
    const CQVPeriphBasic& module = at("10.1.0.8");
    // The record said "ADAM6050" and gave no port. The label shows the driver's own spelling of
    // the model and 502, the standard port of Modbus TCP.
    EXPECT_EQ(module.GetLabel(), "Advantech ADAM-6050 : 10.1.0.8:502");
    ASSERT_EQ(module.GetModuleIOList().GetSize(), 1);
    EXPECT_EQ(module.GetModuleIOList().GetHead()->GetInputs().size(), 12U);
    EXPECT_EQ(at("10.1.0.9").GetClassName(), "CQVPeriphBlueEyeVideoBTOP");
    EXPECT_EQ(at("10.1.0.10").GetDisplayName(), "Fiber SenSys FS");
}

TEST_F(DevicePages, ARealProbeFindsACameraThatIsThenAddedAndConfigured)
{
    // Without a network of its own the test ends here and checks nothing.
    if (!InOwnNetwork("ip link add v0 type veth peer name v1; ip addr add 10.7.0.1/24 dev v0; "
                      "ip link set v0 up; ip link set v1 up"))
        return;
    const OnvifCamera camera({"--address", "10.7.0.1", "--password", "secret"});
    const std::string service = "http://10.7.0.1:" + std::to_string(camera.Port()) + "/onvif/device_service";
    // The camera answers requests while this second process answers the search and points to the
    // camera's service. "Door", the end of the announced name, is what the list must show.
    const OnvifCamera responder({"--announce", service, "--discovery", "10.7.0.1", "onvif://www.onvif.org/name/Door"});
    // Replaces the dialog of SetUp by one with the ordinary pages, whose search really goes out on
    // the network instead of reading g_network.
    Open();
    Select("Périphériques");

    // A search lasts a fixed time, which the answer can miss on a busy machine.
    auto& list = Find<QTreeWidget>(*m_dialog, "found");
    for (int attempt = 0; attempt < 10 && list.topLevelItemCount() == 0; ++attempt)
        Click("refresh");
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(FromQString(list.topLevelItem(0)->text(1)), "Door");

    std::string failures;
    const auto catcher = CatchSummary(failures);
    list.selectAll();
    Click("defaultLogin");
    Type("user", "admin");
    Type("password", "secret");
    Click("addSelected");
    EXPECT_EQ(failures, "");
    ASSERT_EQ(m_app.GetVideoList().size(), 1u);
    EXPECT_EQ(Device().GetAddress(), "10.7.0.1");
    // Nobody typed a port: it comes from the service address in the announcement.
    EXPECT_EQ(Device().GetPort(), camera.Port());
    EXPECT_TRUE(Device().GetPTZ()); // which only the camera's own answers can tell
}

TEST_F(DevicePages, RefreshListsEveryMakerAndAddsWhatTheFactoryCanBuild)
{
    if (!InOwnNetwork(kPeerVethPair))
        return;
    const PeerNetwork devices(PythonPeer("discovery_devices.py", {"--interface", "v1", "--adapter", "10.9.0.1"}));
    Open();
    Select("Périphériques");
    auto& list = Find<QTreeWidget>(*m_dialog, "found");
    // Searches again, five times at most, until there are as many rows as simulated devices; a
    // device's answer may miss a single search.
    for (int attempt = 0; attempt < 5 && std::ssize(GetSimulatedDeviceRows()) > list.topLevelItemCount(); ++attempt)
        Click("refresh");
    std::vector<std::string> rows;
    for (int index = 0; index < list.topLevelItemCount(); ++index)
    {
        const QTreeWidgetItem& row = *list.topLevelItem(index);
        // The columns are joined in the order 0, 1, 3, 2, the form of the expected rows. Devices
        // answer in no fixed order, so the comparison ignores it.
        rows.push_back(FromQString(row.text(0) + u'|' + row.text(1) + u'|' + row.text(3) + u'|' + row.text(2)));
    }
    EXPECT_THAT(rows, testing::UnorderedElementsAreArray(GetSimulatedDeviceRows()));

    // The screen recorder and the Canon have a driver; AVTECH devices have none.
    for (const char* model : {"tovuscreenrecorder", "VB-H43", "AVTECH"})
        list.findItems(ToQString(model), Qt::MatchExactly, 1).value(0)->setSelected(true);
    std::string summary;
    const auto catcher = CatchSummary(summary);
    Click("addSelected");
    EXPECT_THAT(summary, HasSubstr("non reconnus"));
    ASSERT_EQ(m_app.GetDeviceList().GetSize(), 2);
    // Chooses between exactly two devices, whose number has just been asserted: if the address is
    // not that of the first, the second is returned unchecked.
    const auto added = [&](std::string_view address) -> CQVPeriphBasic& {
        return Device(Device(0).GetAddress() == address ? 0 : 1);
    };
    EXPECT_EQ(added("10.9.0.20").GetClassName(), "CQVPeriphCanonVBH43");
    ASSERT_EQ(added("10.9.0.19").GetVideoList(0)->GetSize(), 1);

    CQVVideoBasic& screen = *added("10.9.0.19").GetVideoList(0)->GetHead();
    // Goes beyond the device's settings: the stream is started and one picture awaited, which
    // shows that the driver chosen for the found device can receive from it. The peer's output
    // then confirms the request.
    ASSERT_TRUE(screen.Start());
    const DistributorPtr pictures = screen.GetDistributor();
    CQVRingCursor cursor;
    CQVBubble picture;
    EXPECT_TRUE(WaitUntil([&] { return pictures->ReadNext(picture, cursor); }));
    EXPECT_THAT(devices.Output(), HasSubstr("asked /tovuscreenrecorder?"));
}

// The AXIS 214 PTZ has a microphone, but its driver does not know how to receive its sound.
TEST_F(DevicePages, AudioInIsOfferedOnlyWhereTheDriverReceivesTheSound)
{
    const struct
    {
        std::string_view model;
        bool offered;
    } rows[] = {{"AXIS 214 PTZ", false}, {"AXIS M1054", true}};
    for (int index = 0; const auto& [model, offered] : rows)
    {
        SCOPED_TRACE(model);
        AddByHand(model, "10.0.0." + std::to_string(index + 2), 80);
        ASSERT_EQ(m_app.GetDeviceList().GetSize(), index + 1);
        Select(Device(index).GetLabel());
        EXPECT_EQ(Find(*m_dialog, "audioIn").isEnabled(), offered);
        if (offered)
        {
            // The first click creates the microphone; the second asks before deleting it. Its name
            // is copied in between, as the question quotes it and the object is then gone.
            Click("audioIn");
            ASSERT_FALSE(Device(index).GetAudioList().IsEmpty());
            const std::string microphone = Device(index).GetAudioList().GetHead()->GetName();
            m_screen.answers = {true};
            Click("audioIn");
            EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Êtes-vous sûr de vouloir supprimer '" + microphone + "' ?"));
            EXPECT_TRUE(Device(index).GetAudioList().IsEmpty());
        }
        else
        {
            CheckShots(*m_dialog, "device-no-audio-in");
        }
        // The list's label is looked up in French, and the list has to be shown again for the next
        // round to find its "add" button.
        SetLanguage("FR");
        Select("Périphériques");
        ++index;
    }
}

TEST_F(DevicePages, TheFtpCameraHasItsOwnPage)
{
    AddByHand("Caméra FTP", "10.0.0.1", 21);
    // Three attempts to leave are refused in turn: with no folder chosen, then over the address,
    // then over port 70000. This page lets the five digits be typed and objects only on leaving,
    // unlike the ordinary connection page.
    Click("ftp");
    Select("Périphériques");
    // Queued for the folder chooser that "eventBrowse" opens.
    m_screen.paths = {"/pictures/"};
    Click("disk");
    Click("eventBrowse");
    Click("ftp");
    Select("Périphériques");
    Type("address", "nas");
    Type("port", "70000");
    Select("Périphériques");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(HasSubstr("répertoire"), HasSubstr("adresse IP"), HasSubstr("65535")));
    Type("port", "2121");
    Screenshot(*m_dialog, "device-ftp");
    Select("Périphériques");
    // The cast to a reference throws if the device has another class, so the test cannot go on
    // with the wrong one.
    const TFTPCameraSettings& folders = dynamic_cast<CQVPeriphFTPCamera&>(Device()).GetFolderSettings();
    EXPECT_TRUE(folders.remote);
    EXPECT_EQ(folders.eventFolder, "/pictures/");
    EXPECT_EQ(Device().GetLabel(), "Caméra FTP : nas:2121");
}

TEST_F(DevicePages, ThePtzPageClampsItsDelayAndKeepsAModeThatHasNoButton)
{
    const OnvifCamera camera;
    AddByHand("ONVIF (V2.0)", "127.0.0.1", camera.Port());
    Select("PTZ");
    CQVPTZBasic& manager = *Device().GetPTZ();
    Click("tour");
    // The mode changes with the click itself, before the page is left; the delay below is stored
    // only on leaving.
    EXPECT_EQ(manager.GetMode(), PTZMode::GuardTour);
    EXPECT_EQ(TextOf(*m_dialog, "delay") + TextOf(*m_dialog, "delayUnit"), "5s");
    Type("delay", "99999999");
    Screenshot(*m_dialog, "device-ptz");
    Select("Périphériques");
    // 99999999 is below UINT32_MAX (4294967295), so it is the change from the seconds shown to a
    // finer stored unit that overflows: in milliseconds it would be 99999999000. The result is the
    // maximum and not a wrapped value.
    EXPECT_EQ(manager.GetTimeoutRequest(), UINT32_MAX);

    // The mode is set behind the page's back to one it has no button for. Opening and leaving the
    // page must not replace it with one of the modes that have a button.
    manager.SetMode(PTZMode::Views);
    Select("PTZ");
    Select("Périphériques");
    EXPECT_EQ(manager.GetMode(), PTZMode::Views);
}

TEST_F(DevicePages, TheSerialDialogKeepsWhatItsListsLack)
{
    // Only the parity and RTS are changed below. The speed, the data bits and the DTR handshake
    // must come back as they were given.
    CQVDialConfigCOM dialog(nullptr, "COM12", {.speed = 250000, .dataBits = 7, .dtr = platform::LineControl::Handshake});
    Screenshot(dialog, "serial-port");
    Choose(dialog, "parity", "Paire");
    test::Click(dialog, "rts");
    const platform::SerialSettings settings = dialog.GetSettings();
    // Linux names the twelfth serial port ttyS11.
    EXPECT_EQ(dialog.GetPortName(), "ttyS11");
    EXPECT_EQ(settings.speed, 250000u);
    EXPECT_EQ(settings.dataBits, 7);
    EXPECT_EQ(settings.parity, platform::Parity::Even);
    EXPECT_EQ(settings.dtr, platform::LineControl::Handshake);
    EXPECT_EQ(settings.rts, platform::LineControl::On);
}

TEST(DeviceCatalogue, BrandsComeInAlphabeticalOrder)
{
    CQVPeriphView catalogue;
    catalogue.BuildCatalogue(GetDeviceFactory());
    // An empty filter means all categories, where ListsTheIODevicesUnderTheirMakers asks for one.
    for (const TModelNode& category : catalogue.FillModelTree({}))
    {
        std::vector<QString> brands;
        for (const TModelNode& brand : category.children)
            brands.push_back(ToQString(brand.text).toLower());
        // A short list could be in order by chance, and an empty one always is, so a minimum is
        // required first. The names are compared in lower case because the order ignores case.
        ASSERT_GT(brands.size(), 3u) << category.text;
        EXPECT_TRUE(std::ranges::is_sorted(brands)) << category.text;
    }
}

} // namespace

// A search that finds nothing says so and where it looked; one that finds something says nothing more.
TEST_F(DevicePages, ASearchThatFindsNothingSaysSo)
{
    // Nothing was queued in g_network, so the search comes back empty.
    Click("refresh");
    Screenshot(*m_dialog, "device-search-nothing");
    ASSERT_TRUE(IsShown("searchOutcome"));
    // The wording depends on the machine that runs the test: with a network card the message names
    // the networks searched, without one it says that there is none.
    EXPECT_THAT(FromQString(Find<QLabel>(*m_dialog, "searchOutcome").text()),
                testing::AnyOf(testing::StartsWith("Aucun périphérique trouvé sur les réseaux de "),
                               testing::StartsWith("Aucun périphérique trouvé : aucune carte réseau")));
    CQVPeriphInstaller::AddIfNew(g_network, {BrandIndex::Advantech, "ADAM6050", "00-D0-C9-01-02-03", "10.1.0.8"});
    Click("refresh");
    // The message of the earlier search must go away as soon as a search finds something.
    EXPECT_FALSE(IsShown("searchOutcome"));
}
