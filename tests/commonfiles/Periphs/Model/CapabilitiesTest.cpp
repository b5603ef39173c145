/*
 * Pins down how capability values are ordered, chosen and stored. The first tests work on bare
 * lists and lookup tables: frame rates, bit rates, resolutions, codec and brand names. The
 * descriptor tests then pass whole sets of capabilities through the binary blob and through XML,
 * and compare what comes back. The literal ids and offsets matter, because they tie the code to
 * numbers that stored data already holds.
 */
#include "Periphs/Capabilities/Resolutions.h"
#include "System/Buffer/ByteIO.h"
#include "TestDrivers.h"

namespace
{

using testing::ElementsAre;

// In these lists 0 means unlimited and sorts ahead of 30, while -1 does not survive the clean-up.
TEST(CapabilityList, UnlimitedRanksHighestButIsOnlyChosenWhenWanted)
{
    TCapabilityList list{25, 0, -1, 30, 12, 25};
    SortCapabilityValues(list);
    RemoveDuplicateValues(list);
    EXPECT_EQ(list, (TCapabilityList{0, 30, 25, 12}));
    EXPECT_EQ(GetMaxCapabilityValue(list), 0);
    EXPECT_EQ(GetMaxCapabilityValue({}), -1);
    // The choice is the smallest value that reaches the wanted one, not the closest: 13 gives 25
    // although 12 is nearer. When nothing reaches it, as with 50, the largest finite value is
    // taken, and 0 comes out only when 0 was asked for.
    for (const auto& [wanted, chosen] : {std::pair{13, 25}, {25, 25}, {50, 30}, {0, 0}})
        EXPECT_EQ(ChooseNearestValue(list, wanted), chosen) << wanted;
    // Without a 0 in the list, a wish for unlimited falls back to the largest value. An empty list
    // gives 0.
    EXPECT_EQ(ChooseNearestValue({30, 15}, 0), 30);
    EXPECT_EQ(ChooseNearestValue({}, 12), 0);
}

TEST(CapabilityList, BitRatesHalveDownTheRange)
{
    TCapabilityList list;
    FillBitRates(list, {64, 8000}, true);
    // The upper limit itself comes first even though it is no power of two, then 4096 and its
    // halves down to the lower limit. The leading 0 is there because of the last argument.
    EXPECT_THAT(list.GetValues(), ElementsAre(0, 8000, 4096, 2048, 1024, 512, 256, 128, 64));
    FillBitRates(list, {16, 20000}, false);
    // The list is refilled, not extended. The limits 16 and 20000 do not appear: the values stop
    // at 32 below and at 10240 above.
    EXPECT_THAT(list.GetValues(), ElementsAre(10240, 8192, 4096, 2048, 1024, 512, 256, 128, 64, 32));
    EXPECT_EQ(FillBitRates(list, {100, 100}, false), 1);
    EXPECT_EQ(FillBitRates(list, {-1, 4096}, false), 14);
}

TEST(Resolutions, EveryLabelNamesItsIdAndItsSize)
{
    for (ResolutionId id = 0; id < kResolutionCount; ++id)
    {
        const TResolution entry = GetResolution(id);
        const TResolution parsed = ParseResolution(entry.label);
        // A label can lead back to one id only, so two entries with the same label would fail
        // here.
        EXPECT_EQ(FindResolutionId(entry.label), id);
        EXPECT_EQ(std::pair(parsed.width, parsed.height), std::pair(entry.width, entry.height)) << entry.label;
    }
    // The loop above compares the table with itself and would still pass if entries were
    // renumbered. These fixed ids catch that.
    EXPECT_EQ(GetResolution(84).width, 721);
    EXPECT_EQ(GetResolution(154).label, "1920x720");
    EXPECT_EQ(FindResolutionIdBySize(640, 480), 12);
    EXPECT_EQ(ParseResolution("XVGA").width, 1024);
    EXPECT_EQ(ParseResolution("1281X721").height, 721);
    // 1280 and 1024 share the divisor 256, which leaves 5:4. A text without numbers has no ratio
    // and gives an empty string.
    EXPECT_EQ(GetAspectRatioText(ParseResolution("1280x1024")), "5:4");
    EXPECT_EQ(GetAspectRatioText(ParseResolution("x")), "");
}

TEST(Resolutions, TheRatioCountsOnlyWithinTheLimit)
{
    TCapabilityList ids{6, 38, -1, 12, 105};
    SortResolutions(ids);
    // Sorting also drops the -1.
    EXPECT_EQ(ids, (TCapabilityList{38, 12, 6, 105}));
    EXPECT_EQ(GetLargestResolution({28, 38, 29}), 38);
    // Id 12 is 640x480, a 4:3 picture, so 34 wins on the ratio. In the next call 37 is 1280x720,
    // which has the wanted ratio but exceeds 800x450, so 6 is chosen.
    EXPECT_EQ(ChooseResolution({12, 34}, {640, 360}, {800, 450}, 1280.0F / 720.0F), 34);
    EXPECT_EQ(ChooseResolution({37, 6}, {640, 360}, {800, 450}, 1280.0F / 720.0F), 6);
}

TEST(ValueTables, NumbersOutsideTheTablesAreHarmless)
{
    EXPECT_EQ(GetCodecName(6), "G.711\xB5");
    // Joining the two names checks an index below the table and one above it in a single
    // comparison.
    EXPECT_EQ(GetCodecName(-1) + GetCodecName(9), "");
    EXPECT_EQ(GetCodecIndex("h264"), 0);
    EXPECT_EQ(GetDisplayModeLabel(66), "Full panoramic");
    EXPECT_EQ(GetDisplayModeLabel(-1), "undefined");
    EXPECT_EQ(GetBrandName(GetBrandIndexOfType(0x04020001)), "Axis Communications");
    EXPECT_EQ(GetBrandName(BrandIndex::Zavio), "Zavio");
    EXPECT_EQ(GetBrandName(GetBrandIndexOfType(0x04040001)), "Unknow");
    EXPECT_EQ(GetBrandIndexOfType(0), BrandIndex::None);
}

TEST(Descriptor, AHandBuiltBlobLoadsWithItsOldCodesConverted)
{
    // Filled with 0xFF so that each 32-bit field not set below reads as -1.
    std::vector<uint8_t> blob(12060, 0xFF);
    const auto put = [&](size_t offset, int32_t value) { StoreInteger<int32_t>(&blob[offset], value); };
    // The eighth entry of 804 bytes, after 4 + 264 bytes in front: offset 5896.
    constexpr size_t kSecondH264 = 4 + 264 + 7 * 804;
    put(4, 3);
    // Old codes go in and real values come out: rotation 2 is read as 180, quality 4 as 90 and bit
    // rate control 3 as ConstantOnly.
    put(4 + 136, 2);
    put(kSecondH264 + 8, 38);
    put(kSecondH264 + 136, 4);
    put(kSecondH264 + 528, 4096);
    put(kSecondH264 + 532, 3);
    put(10960 + 784 + 132, 32000);
    put(12004, 0);
    put(12032 + 4, 5);

    CQVPeriphDescriptor descriptor;
    ASSERT_TRUE(descriptor.LoadBlob(blob));
    const TVideoCodecCaps& caps = FindVideoCodecCaps(descriptor.video, 5, kCodecH264);
    EXPECT_EQ(descriptor.video.channelCount, 3);
    EXPECT_EQ(descriptor.video.rotations, TCapabilityList{180});
    EXPECT_EQ(caps.resolutions, TCapabilityList{38});
    EXPECT_EQ(caps.qualities, TCapabilityList{90});
    // Only the upper end was written, so the lower one keeps the -1 of the fill.
    EXPECT_EQ(caps.maxBitRateRange, (TValueRange{-1, 4096}));
    EXPECT_EQ(caps.vbrCbr, BitRateControl::ConstantOnly);
    EXPECT_EQ(FindAudioCodecCaps(descriptor.audioOut, kCodecG726).bitRates, TCapabilityList{32000});
    EXPECT_FALSE(descriptor.ptz.panTilt);
    EXPECT_EQ(descriptor.io.outputs, 5);

    CQVBuffer saved;
    descriptor.SaveBlob(saved);
    // Only the length is compared, not the bytes.
    EXPECT_EQ(saved.GetSize(), blob.size());

    // One byte short of offset 12004. The audio value at 11876 is still inside the data, yet the
    // audio output comes back at its defaults, so a block that is cut off is dropped whole while
    // the video before it stays.
    ASSERT_TRUE(descriptor.LoadBlob(ByteSpan(blob).first(12003)));
    EXPECT_EQ(descriptor.video.channelCount, 3);
    EXPECT_EQ(descriptor.audioOut, TAudioCaps());
    EXPECT_EQ(descriptor.io, TIOCaps());
    // Three bytes cannot hold even the first 32-bit field, so this load fails instead of giving
    // defaults.
    EXPECT_FALSE(descriptor.LoadBlob(ByteSpan(blob).first(3)));
    EXPECT_FALSE(descriptor.HasVideo(0));
}

TEST(Descriptor, TheXmlFormPassesThrough)
{
    CQVPeriphDescriptor source = TestCamera().GetDescriptor();
    // The empty label in the middle is there to be lost: the loaded list has two entries.
    source.videoXML.codecs[3][1] = {{.supported = true, .qualities = {70, 50}}, {"640x480", "", "CIF"}};
    CQVConfigFile file;
    source.SaveXML(file);

    CQVPeriphDescriptor loaded;
    loaded.LoadXML(file);
    EXPECT_THAT(loaded.videoXML.codecs[3][1].resolutions, ElementsAre("640x480", "CIF"));
    EXPECT_EQ(loaded.videoXML.codecs[3][1].caps, source.videoXML.codecs[3][1].caps);
    EXPECT_EQ(loaded.audioIn, source.audioIn);
    EXPECT_EQ(loaded.audioOut, source.audioOut);
    EXPECT_EQ(loaded.ptz, source.ptz);
    // The searches run left to right, one level deeper each time, and the qualities are then read
    // from the node reached last. Slot 1 is written as stream2, since the names count from 1.
    ASSERT_TRUE(file.FindNode("video") && file.FindNode("stream2") && file.FindNode("h264"));
    EXPECT_EQ(file.GetStringOr("qualities"), "70,50");
}

} // namespace
