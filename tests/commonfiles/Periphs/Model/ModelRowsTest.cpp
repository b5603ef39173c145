#include "TestDrivers.h"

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
