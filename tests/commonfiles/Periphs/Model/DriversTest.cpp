/*
 * Checks the device drivers as the factory hands them out, the tables that describe them, and the
 * generic cameras in use. For the type codes that the factory lists, a device is made, given its
 * objects and settings, then asked for its codec, views and picture sizes. The table tests look
 * rows up by a key or derive them from a parent row, and expect a required key that is absent to
 * end the process. The generic cameras live in the device list of a fixture, where settings are
 * applied, saved into a tree, loaded back and applied again.
 */
#include "../Endpoints/EndpointTest.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/ModelRows.h"
#include "Periphs/QVListPeriphBasic.h"
#include "support/Places.h"

namespace
{

TEST(Drivers, EachAnswersItsCodeAndKeepsItsDefaultsThroughValidation)
{
    for (const PeriphType type : GetDeviceFactory().GetTypeCodes())
    {
        const auto device = GetDeviceFactory().CreateByType(type);
        SCOPED_TRACE(device->GetClassName());
        // Compares the brands and not the codes, so a device may report another type code of the
        // same brand.
        EXPECT_EQ(GetBrandIndexOfType(device->GetIdentity().type), GetBrandIndexOfType(type));
        EXPECT_FALSE(device->GetTypeName().empty());
        // Read before the objects exist and the settings are applied, so that the comparison below
        // shows whether validation replaced the driver's default codec.
        const std::string codec = device->GetVideoSettings(0).codec;
        device->CreateObjects(true);
        device->ApplySettings();
        EXPECT_EQ(device->GetVideoSettings(0).codec, codec);
        if (device->GetDescriptor().HasVideo(0) && !device->GetChildList())
        {
            // A camera of several sensors without channels shows each as a view of its own.
            EXPECT_EQ(device->GetVideoList(0)->GetSize(), std::max(device->GetDescriptor().video.channelCount, 1));
        }
    }
    // A code without a row gives null and not a default device, so a caller has to check the
    // result.
    EXPECT_EQ(GetDeviceFactory().CreateByType(0x01010000), nullptr);
    EXPECT_EQ(GetDeviceFactory().CreateByModel(BrandIndex::Tovu, "my tovuscreenrecorder")->GetTypeCode(), 0x011d0001U);
}

// The sizes that a device offers, each an entry of the resolution table, once.
void ExpectSizesOfTheTable(const CQVPeriphBasic& device)
{
    // Each codec's list is judged by itself: one size may stand under two codecs, but not twice
    // under the same one.
    for (const auto& slots : device.GetDescriptor().video.codecs)
    {
        for (const TVideoCodecCaps& caps : slots)
        {
            std::vector<int32_t> ids = caps.resolutions.GetValues();
            EXPECT_TRUE(std::ranges::all_of(ids, [](int32_t id) { return id >= 0 && id < kResolutionCount; }));
            // adjacent_find sees neighbours only, so equal ids must be brought together first: {3,
            // 1, 3} becomes {1, 3, 3} and the pair is found. The vector is a copy, and the device
            // keeps its own order.
            std::ranges::sort(ids);
            EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());
        }
    }
}

TEST(Drivers, EveryModelOffersOnlySizesOfTheTableInEachDisplayModeAndChannel)
{
    for (const PeriphType type : GetDeviceFactory().GetTypeCodes())
    {
        const auto device = GetDeviceFactory().CreateByType(type);
        SCOPED_TRACE(device->GetClassName());
        // A first check before CreateObjects covers the sizes as the driver declares them; the
        // later ones cover what the objects and the applied display mode make of them.
        ExpectSizesOfTheTable(*device);
        device->CreateObjects(true);
        for (const int32_t mode : device->GetDescriptor().video.displayModes.GetValues())
        {
            device->SetDisplayMode(mode);
            device->ApplySettings();
            ExpectSizesOfTheTable(*device);
        }
        // Null for a device without channels. The channels are checked after the loop, so in the
        // display mode that was applied last.
        if (const CQVListPeriphBasic* channels = device->GetChildList())
        {
            for (const auto& channel : *channels)
                ExpectSizesOfTheTable(*channel);
        }
    }
}

// SizeList refuses these when the program is compiled; FindSizeListFault is what it asks.
static_assert(FindSizeListFault({"640x480", "4CIF", "QVGA", "1920x1080"}) == SizeListFault::None);
// The form of a size is not enough; the label has to be one of the table's.
static_assert(FindSizeListFault({"640x480", "641x480"}) == SizeListFault::UnknownLabel);
// Labels are compared as text and not as numbers: 0640 has the value of 640 and is still unknown.
static_assert(FindSizeListFault({"0640x480"}) == SizeListFault::UnknownLabel);
// One digit more than a known label, so a match on the beginning does not count; the next line
// refuses a label cut short.
static_assert(FindSizeListFault({"640x4800"}) == SizeListFault::UnknownLabel);
static_assert(FindSizeListFault({"640x"}) == SizeListFault::UnknownLabel);
static_assert(FindSizeListFault({"qcif"}) == SizeListFault::UnknownLabel);
// The repeated label is not next to its first use, so the search has to cover the whole list.
static_assert(FindSizeListFault({"640x480", "320x240", "640x480"}) == SizeListFault::WrittenTwice);
// These are 33 labels, no two alike, so the fault cannot be a repeat: the list is longer than a
// size list may be.
static_assert(FindSizeListFault({"1x1",   "2x2",   "3x3",   "4x4",   "5x5",   "6x6",   "7x7",   "8x8",   "9x9",
                                 "10x10", "11x11", "12x12", "13x13", "14x14", "15x15", "16x16", "17x17", "18x18",
                                 "19x19", "20x20", "21x21", "22x22", "23x23", "24x24", "25x25", "26x26", "27x27",
                                 "28x28", "29x29", "30x30", "31x31", "32x32", "33x33"}) == SizeListFault::TooLong);

TEST(Drivers, ASizeTableIsTheIdsOfItsLabelsInTheOrderWritten)
{
    EXPECT_EQ(SizeList({"640x480", "4CIF", "320x240"}).GetValues(),
              (std::vector{FindResolutionId("640x480"), FindResolutionId("4CIF"), FindResolutionId("320x240")}));
    // An empty list is allowed and gives no ids; it is no fault.
    EXPECT_TRUE(SizeList({}).GetValues().empty());
    // The label that the compiler finds is the one that the settings store.
    for (ResolutionId id = 0; id < kResolutionCount; ++id)
        EXPECT_EQ(resolution_table::FindId(GetResolution(id).label), id) << GetResolution(id).label;
}

TEST(DriversDeathTest, AModelTableFindsItsRowsAndEndsTheProcessOnAKeyThatItDoesNotHold)
{
    // In this style the dying statement runs in a child process that starts the test program
    // afresh, so threads already running here cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(GetAxisRow("CQVPeriphAXIS206").extra.className, "CQVPeriphAXIS206");
    // Find answers null and leaves the decision to the caller, while Get takes the key as required
    // and ends the process with a message that names it.
    EXPECT_EQ(FindAxisRow("CQVPeriphAXIS999"), nullptr);
    EXPECT_DEATH(GetAxisRow("CQVPeriphAXIS999"), "a model table names the row \"CQVPeriphAXIS999\" that it does not hold");
    EXPECT_DEATH(GetCanonRow("CQVPeriphCanonVB999"), "CQVPeriphCanonVB999");

    // The lookup takes the member that serves as key as a pointer, so it also works on a row type
    // made up here, with an int in place of a class name.
    struct Row
    {
        int key;
        std::string_view name;
    };
    constexpr Row rows[] = {{1, "one"}, {2, "two"}};
    EXPECT_EQ(GetRow(rows, 2, &Row::key, "a key").name, "two");
    EXPECT_EQ(FindRow(rows, 3, &Row::key), nullptr);
    // The message carries the words passed as the last argument, not the value 3.
    EXPECT_DEATH(GetRow(rows, 3, &Row::key, "a key"), "a model table names a key that it does not hold");
}

// A table that derives its rows by type code: a row starts as its parent's, and a parent that the table lacks ends the process as
// the table is built.
struct TChannelsExtra
{
    int channels = 0;
};
using TChannelsRow = TModelRow<TChannelsExtra>;

// The parent is a parameter so that one class serves both cases: 0x10 is the row added first, and
// 0x30 is a row that the table lacks.
class ChannelsTable : public TDerivedRows<TChannelsRow, RowsByType>
{
public:
    explicit ChannelsTable(PeriphType parent)
    {
        // Has to come before CopyOf, which looks for the parent among the rows held so far.
        m_rows.push_back({.model = {.type = 0x10, .name = "channel", .rotations = {0, 180}}, .extra = {.channels = 1}});
        // The copy is a value with the new type code. Changing its channels from 1 to 4 leaves the
        // parent's row alone, and push_back may move the stored rows without harm to it.
        TChannelsRow server = CopyOf(parent, 0x20);
        server.extra.channels = 4;
        m_rows.push_back(std::move(server));
    }
};

TEST(DriversDeathTest, ARowDerivedByTypeCodeStartsAsItsParentsRow)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChannelsTable table(0x10);
    const TChannelsRow& server = table.Get(0x20);
    EXPECT_EQ(server.model.type, 0x20U);
    EXPECT_EQ(server.model.name, "channel");
    EXPECT_EQ(server.model.rotations.GetValues(), (std::vector<int32_t>{0, 180}));
    EXPECT_EQ(server.extra.channels, 4);
    // Still 1, so the change to the derived row did not reach its parent.
    EXPECT_EQ(table.Get(0x10).extra.channels, 1);
    EXPECT_EQ(table.Find(0x30), nullptr);
    EXPECT_DEATH(ChannelsTable(0x30), "a model table names the type code 0x30 that it does not hold");
}

// Gives the tests a device list that owns their cameras; the references that Add returns are good
// for as long as the list keeps the device.
class GenericDriver : public EndpointTest
{
protected:
    template <class Driver>
    Driver& Add()
    {
        // The cast to a reference throws std::bad_cast if the factory makes another class for this
        // type code, so a wrong row ends the test here.
        auto& device = dynamic_cast<Driver&>(*m_devices.AddWithObjects(m_devices.CreateByType(Driver::kType), false));
        device.SetAddress("127.0.0.1");
        return device;
    }

    // Serves tests with one camera, since it looks at the first device only. The result is fetched
    // after the load, and the second ApplySettings lets the streams follow the loaded values.
    CQVVideoBasic& SaveAndLoad()
    {
        m_devices.GetAt(0)->ApplySettings();
        CQVTVX tree;
        m_devices.SaveConfig(tree);
        m_devices.LoadConfig(tree);
        m_devices.GetAt(0)->ApplySettings();
        return *m_devices.GetAt(0)->GetVideoList(0)->GetHead();
    }

    CQVListPeriphBasic m_devices{GetDeviceFactory()};
};

TEST_F(GenericDriver, TheStreamFollowsTheProtocolAndKeepsItsIdentity)
{
    auto& camera = Add<CQVPeriphHTTPRTSP>();
    const CQVVideoBasic& rtsp = *camera.GetVideoList(0)->GetHead();
    EXPECT_EQ(rtsp.GetPort(), 554);
    EXPECT_TRUE(camera.RebuildsSecondStream() && !camera.UsesSecondStream());
    // A copy, because the stream it comes from is not relied on after the protocol has changed and
    // the list has been loaded again.
    const CQVGUID guid = rtsp.GetGUID();
    camera.SetPort(8080);
    camera.SetProtocol(1, StreamProtocol::Http);

    const CQVVideoBasic& http = SaveAndLoad();
    // The protocol decides the class of the stream and the port follows the typed 8080, but the
    // GUID stays, so whatever refers to the stream by it still finds it.
    EXPECT_EQ(http.GetClassName(), "CQVVideoHTTPDirect");
    EXPECT_EQ(http.GetGUID(), guid);
    EXPECT_EQ(http.GetPort(), 8080);
}

// Both streams of a channel have one name and one GUID; the log and the journal tell them apart by their labels.
TEST_F(GenericDriver, ASecondStreamHasALabelOfItsOwn)
{
    auto& camera = Add<CQVPeriphHTTPRTSP>();
    camera.SetUseSecondStream(true);
    camera.SetRebuildSecondStream(false);
    camera.ApplySettings();
    const CQVVideoBasic& first = *camera.GetVideoList(0)->GetHead();
    ASSERT_EQ(camera.GetVideoList(1)->GetSize(), 1);
    const CQVVideoBasic& second = *camera.GetVideoList(1)->GetHead();
    EXPECT_EQ(second.GetName(), first.GetName());
    EXPECT_EQ(first.GetLabel(), first.GetName() + " - 0");
    EXPECT_EQ(second.GetLabel(), first.GetName() + " - 0 (flux 2)");
    // The same object now answers with another text, so the label is put together when it is asked
    // for and not stored in one language.
    m_app.GetDictionary().Parse("flux;stream\n");
    m_app.GetDictionary().SetLanguage("EN");
    EXPECT_EQ(second.GetLabel(), first.GetName() + " - 0 (stream 2)"); // the log and the journal speak one language
    m_app.GetDictionary().SetLanguage("FR");
}

// The camera's streams go to the port that the operator gives it, and the label says so, until a stream gets a port of its own.
TEST_F(GenericDriver, TheStreamsTakeTheTypedPortUntilOneIsSetApart)
{
    auto& camera = Add<CQVPeriphHTTPRTSP>();
    // Looks the stream up at each call, so no reference to it is held across ApplySettings.
    const auto port = [&] { return camera.GetVideoList(0)->GetHead()->GetPort(); };
    EXPECT_EQ(port(), 554);
    EXPECT_EQ(camera.GetLabel(), "Caméra HTTP/RTSP : 127.0.0.1:554");
    camera.SetPort(8554);
    EXPECT_EQ(camera.GetLabel(), "Caméra HTTP/RTSP : 127.0.0.1:8554"); // as it will be
    camera.ApplySettings();
    EXPECT_EQ(port(), 8554);

    // Saved and loaded, it still follows.
    EXPECT_EQ(SaveAndLoad().GetPort(), 8554);
    CQVPeriphBasic& loaded = *m_devices.GetAt(0);
    loaded.SetPort(9000);
    loaded.ApplySettings();
    EXPECT_EQ(loaded.GetVideoList(0)->GetHead()->GetPort(), 9000);

    // From here the stream has a port of its own: typing 9100 afterwards moves neither the stream
    // nor the label, which both stay at 7000.
    loaded.SetVideoPort(0, 7000);
    loaded.ApplySettings();
    loaded.SetPort(9100);
    loaded.ApplySettings();
    EXPECT_EQ(loaded.GetVideoList(0)->GetHead()->GetPort(), 7000);
    EXPECT_EQ(loaded.GetLabel(), "Caméra HTTP/RTSP : 127.0.0.1:7000");
}

// Two cameras behind one address and port, as an encoder with several inputs or a test site has them.
TEST_F(GenericDriver, TheLabelTellsApartTwoCamerasAtOneAddressByTheirPaths)
{
    auto& first = Add<CQVPeriphHTTPRTSP>();
    auto& second = Add<CQVPeriphHTTPRTSP>();
    for (CQVPeriphHTTPRTSP* camera : {&first, &second})
        camera->SetPort(8560);
    first.SetRequestUrl(1, "/cam0");
    second.SetRequestUrl(1, "/cam1");
    EXPECT_EQ(first.GetLabel(), "Caméra HTTP/RTSP : 127.0.0.1:8560/cam0");
    EXPECT_EQ(second.GetLabel(), "Caméra HTTP/RTSP : 127.0.0.1:8560/cam1");
    // A bare slash counts as no path, and the label ends with the port again.
    second.SetRequestUrl(1, "/");
    EXPECT_EQ(second.GetLabel(), "Caméra HTTP/RTSP : 127.0.0.1:8560");
}

TEST_F(GenericDriver, AnFtpCameraReadsTheFolderThatItWasSavedWith)
{
    const test::TempDir folder;
    Add<CQVPeriphFTPCamera>().GetFolderSettings().periodicFolder = folder.Path();
    CQVVideoBasic& video = SaveAndLoad();
    // Listens before the device starts, so that the first picture cannot be missed.
    BubbleCollector collector(video);
    m_devices.GetAt(0)->StartDevice();
    // The picture is written only after this message. That makes sure that the start alone does
    // not count as a connection, and that the first picture does.
    ASSERT_TRUE(WaitForLog("waits for its first picture"));
    EXPECT_FALSE(video.IsConnected());
    test::WriteFile(folder.Path("a.jpg"), FakeJpeg("picture"));
    EXPECT_TRUE(collector.WaitFor(1));
    EXPECT_TRUE(test::WaitUntil([&] { return video.IsConnected(); }));
    // Ends the running device while its folder still exists; the folder goes with this function,
    // and the list of the fixture only later.
    m_devices.Clear();
}

} // namespace
