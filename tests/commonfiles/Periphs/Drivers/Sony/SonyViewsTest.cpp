/*
 * Checks the VM772R, a camera whose pictures are served by child devices, its views. The display
 * mode set on the camera decides how many views there are, which sizes each offers and how their
 * streams are numbered. The fixture makes the camera with its objects and reads the views through
 * it. Settings are written to a view but applied and validated on the camera, which passes them on
 * and makes the views agree.
 */
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyVM772R.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

#include <gtest/gtest.h>

namespace
{

class VM772R : public testing::Test
{
protected:
    VM772R()
    {
        // The list owns the camera and m_camera just points at it, so the pointer has to be taken
        // again after a load.
        m_camera = &*m_devices.AddWithObjects(m_devices.CreateByType(CQVPeriphSonyVM772R::kType), true);
        m_camera->SetAddress("127.0.0.1");
    }

    CQVListPeriphBasic& Views() { return *m_camera->GetChildList(); }

    // Expects a first stream in every view, since the head of each list is used unchecked.
    std::vector<int> FirstStreamNumbers()
    {
        std::vector<int> numbers;
        for (const auto& view : Views())
            numbers.push_back(view->GetVideoList(0)->GetHead()->GetStreamId());
        return numbers;
    }

    std::vector<std::string> Sizes(int view, int stream)
    {
        std::vector<std::string> labels;
        const CQVPeriphBasic& device = *Views().GetAt(view);
        for (const ResolutionId id : FindVideoCodecCaps(device.GetDescriptor().video, stream, "H.264").resolutions.GetValues())
            labels.push_back(GetResolution(id).label);
        return labels;
    }

    CQVListPeriphBasic m_devices{GetDeviceFactory()};
    CQVPeriphBasic* m_camera = nullptr;
};

TEST_F(VM772R, GoesThroughItsModesWithTheMainViewCarryingTheSound)
{
    ASSERT_EQ(Views().GetSize(), 1);
    EXPECT_EQ(Sizes(0, 0), (std::vector<std::string>{"2880x2160", "1440x1080", "960x720"}));
    ASSERT_EQ(m_camera->GetAudioList().GetSize(), 1);
    // The camera owns the sound, and the main view feeds it from its own stream while its own
    // audio list stays empty.
    EXPECT_EQ(&Views().GetAt(0)->GetFedAudioList(), &m_camera->GetAudioList());
    EXPECT_TRUE(Views().GetAt(0)->GetAudioList().IsEmpty());

    m_camera->SetDisplayMode(60);
    ASSERT_EQ(Views().GetSize(), 5);
    EXPECT_EQ(Sizes(0, 0), (std::vector<std::string>{"1920x1080", "1440x1080"}));
    EXPECT_EQ(Sizes(3, 0), (std::vector<std::string>{"640x480"}));
    EXPECT_EQ(FirstStreamNumbers(), (std::vector{1, 2, 3, 4, 5}));
    // In a mode with several views the second one must not feed the camera's sound too, or it
    // would arrive twice.
    EXPECT_NE(&Views().GetAt(1)->GetFedAudioList(), &m_camera->GetAudioList());

    // Going back to a single view must drop the other four and their numbers. This mode also takes
    // the second stream away from the main view.
    m_camera->SetDisplayMode(56);
    ASSERT_EQ(Views().GetSize(), 1);
    EXPECT_EQ(Sizes(0, 0), (std::vector<std::string>{"3840x2160", "2880x2160"}));
    EXPECT_FALSE(Views().GetAt(0)->GetDescriptor().HasVideo(1));
    EXPECT_EQ(FirstStreamNumbers(), (std::vector{1}));
    m_camera->StartDevice();
    m_camera->StopDevice();
}

// The stream number follows from the size chosen, not from whether it is the first or second
// stream: 1440x1080 is stream 2 and 320x240 is stream 4.
TEST_F(VM772R, NumbersTheMainViewsStreamsBySize)
{
    CQVPeriphBasic& view = *Views().GetAt(0);
    view.GetVideoSettings(0).SetResolution(FindResolutionId("1440x1080"));
    view.GetVideoSettings(1).SetResolution(FindResolutionId("320x240"));
    m_camera->ApplySettings();
    EXPECT_EQ(view.GetVideoList(0)->GetHead()->GetStreamId(), 2);
    ASSERT_NE(view.GetVideoList(1)->GetHead(), nullptr);
    EXPECT_EQ(view.GetVideoList(1)->GetHead()->GetStreamId(), 4);
}

// The views share one rotation. When they differ, the value that stands alone wins, not the
// majority: 0, 180, 180 becomes 0 for all three, and 0, 0, 180 becomes 180. When they agree
// nothing changes.
TEST_F(VM772R, ViewsAgreeOnTheOddRotation)
{
    m_camera->SetDisplayMode(59);
    const struct
    {
        std::array<int32_t, 3> before;
        std::array<int32_t, 3> after;
    } cases[] = {{{0, 180, 180}, {0, 0, 0}}, {{0, 0, 180}, {180, 180, 180}}, {{180, 180, 180}, {180, 180, 180}}};
    for (const auto& c : cases)
    {
        for (int view = 0; view < 3; ++view)
            Views().GetAt(view)->GetVideoSettings(0).rotation = c.before[view];
        m_camera->ValidateSettings();
        for (int view = 0; view < 3; ++view)
            EXPECT_EQ(Views().GetAt(view)->GetVideoSettings(0).rotation, c.after[view]) << view;
    }
}

// A view knows its channel before it takes its defaults, from either form.
TEST_F(VM772R, ViewsComeBackFromTheirStoredMode)
{
    m_camera->SetDisplayMode(60);
    // The second pass saves what the first one loaded, so the XML form starts from devices that
    // have already been through a load.
    for (const bool xml : {false, true})
    {
        SCOPED_TRACE(xml);
        CQVTVX tree;
        CQVConfigFile file;
        xml ? m_devices.SaveXML(file) : m_devices.SaveConfig(tree);
        xml ? m_devices.LoadXML(file) : m_devices.LoadConfig(tree);
        // Views() reads through this pointer, so it has to point at the loaded camera before
        // anything is compared.
        m_camera = m_devices.GetAt(0);
        ASSERT_EQ(Views().GetSize(), 5);
        EXPECT_EQ(Sizes(0, 0), (std::vector<std::string>{"1920x1080", "1440x1080"}));
        EXPECT_EQ(Sizes(4, 0), (std::vector<std::string>{"640x480"}));
        EXPECT_EQ(FirstStreamNumbers(), (std::vector{1, 2, 3, 4, 5}));
    }
}

TEST(SonyViews, FrameRateTexts)
{
    CQVPeriphSonyVM772RSub view;
    // Rates are whole numbers inside the program, but the camera has some that are not. These are
    // held rounded up, 1.7 as 2, 2.5 as 3 and 3.3 as 4, and must be written back as the camera
    // knows them. From 5 on the text is the number itself.
    for (const auto& [rate, text] : {std::pair{2, "1.7"}, {3, "2.5"}, {4, "3.3"}, {5, "5"}, {10, "10"}})
        EXPECT_EQ(view.FormatFrameRate(rate), text);
}

} // namespace
