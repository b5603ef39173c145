#include "TestDrivers.h"

namespace
{

using testing::ElementsAre;

TEST(ModelRows, AChildRowInheritsWhatItDoesNotNameAndIsEmptyOnlyWhereItSaysSo)
{
    const TDeviceModel parent = RichModel();
    const TDeviceModel child = DeriveModel(parent, {.type = kChannel,
                                                    .name = "Child",
                                                    .channelCount = 4,
                                                    .rotations = kEmptyField,
                                                    .audioOut = kEmptyField,
                                                    .io = {}}); // `{}` inherits
    EXPECT_EQ(child.type, kChannel);
    EXPECT_EQ(child.name, "Child");
    EXPECT_EQ(child.channelCount, 4);
    EXPECT_TRUE(child.rotations.GetValues().empty());
    EXPECT_TRUE(child.audioOut.empty());
    EXPECT_EQ(child.audioIn, parent.audioIn);
    EXPECT_EQ(child.io.inputs, parent.io.inputs);
    EXPECT_EQ(child.displayModes, parent.displayModes);
    EXPECT_EQ(child.firstStream.size(), parent.firstStream.size());
    EXPECT_EQ(child.sipAudio, parent.sipAudio);

    const TDeviceModel grandChild = DeriveModel(child, {.type = kDetected, .testedFirmware = "5.40", .rotations = {{0, 90}}});
    EXPECT_EQ(grandChild.name, "Child");
    EXPECT_EQ(grandChild.testedFirmware, "5.40");
    EXPECT_THAT(grandChild.rotations.GetValues(), ElementsAre(0, 90));
    EXPECT_TRUE(grandChild.audioOut.empty());
}

// A channel class that lends its capabilities to the generic driver, as a channel of a server whose channels have no address.
class TestChannelModel : public TestCamera
{
public:
    TestChannelModel() : TestCamera(RichModel(kChannel)) { MakeChannel(); }
};

TEST(ModelRows, FamiliesJoinInOneFactoryThatHidesWhatAnOperatorMayNotPick)
{
    const DeviceMaker blank = [] { return std::make_unique<TestCamera>(TDeviceModel{kDetected, "Blank"}); };
    const DeviceFactory factory({
        {.types = {{kCamera, MakeDevice<TestCamera>}, {kChannel, MakeDevice<TestChannelModel>, {}, CatalogueEntry::Hidden}},
         .rules = {{BrandIndex::Sony, ModelBeginsWith({"SNC"}), blank, "first "}}},
        {.types = {{kTemplate, blank, MakeDevice<TestChannelModel>, CatalogueEntry::Hidden}},
         .rules = {{BrandIndex::Sony, AnyModel(), MakeDevice<TestCamera>}}},
    });
    EXPECT_THAT(factory.GetTypeCodes(), ElementsAre(kCamera, kChannel, kTemplate));
    EXPECT_THAT(factory.GetCatalogueTypeCodes(), ElementsAre(kCamera));
    EXPECT_EQ(factory.CreateByModel(BrandIndex::Sony, "SNC-1")->GetTypeName(), "first SNC-1");
    EXPECT_EQ(factory.CreateByModel(BrandIndex::Sony, "X")->GetTypeName(), "Rich");

    const auto generic = factory.CreateByType(kTemplate);
    EXPECT_EQ(generic->GetTypeCode(), kDetected);
    EXPECT_TRUE(generic->IsChannel());
    EXPECT_FALSE(generic->CanIP());
    EXPECT_EQ(generic->GetDescriptor().video, TestChannelModel().GetDescriptor().video);
    EXPECT_FALSE(factory.CreateByType(kCamera)->IsChannel());
}

} // namespace
