#include "DialogFixture.h"
#include "Network/Protocols/Modbus/QVModbusClient.h"
#include "Pages/IO/QVPropPageIO.h"
#include "Periphs/Drivers/Advantech/QVPeriphAdam.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "support/Child.h"
#include "support/OnvifCamera.h"

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// It has no thread: the test plays the driver.
class HandDrivenModule final : public CQVModuleIOBasic
{
public:
    bool Start() override { return true; }
};

// The analog input is the one point of the second tab.
class CameraWithContacts final : public CQVPeriphHTTPRTSP
{
public:
    CameraWithContacts() { GetDescriptor().io = {.inputs = 6, .outputs = 3, .configurable = 1, .analogInputs = 1}; }

    void BuildDescriptor(bool) override {}
    CQVModuleIOBasic* CreateModuleIO() override { return Attach(std::make_unique<HandDrivenModule>()); }
};

class IOPage : public DialogFixture
{
protected:
    void OpenOn(std::unique_ptr<CQVPeriphBasic> device)
    {
        m_device = m_app.GetDeviceList().Add(std::move(device));
        m_module = m_device->CreateModuleIO();
        m_module->SetName("Portail");
        m_app.RefreshAll();
        Open();
        Select("Portail");
        ASSERT_TRUE(RunUntil([&] { return m_device->IsStarted(); }));
    }

    bool Shows(std::string_view state, CQVPropPageIO::Icon icon) const
    {
        return RunUntil([&] { return Find<CQVIconState>(*m_dialog, state).GetState() == icon; });
    }

    QTabBar& Tabs() const { return Find<QTabBar>(*m_dialog, "groups"); }
    void ClickTab(int index) const { QTest::mouseClick(&Tabs(), Qt::LeftButton, {}, Tabs().tabRect(index).center()); }

    CQVPeriphBasic* m_device = nullptr;
    CQVModuleIOBasic* m_module = nullptr;
};

TEST_F(IOPage, ShowsLiveStatesAndStoresPolarityAndDirection)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(std::make_unique<CameraWithContacts>()));
    m_module->SetConnected(true);
    m_module->GetInputs()[0]->SetRawValue(1);
    m_module->GetInputs()[1]->SetRawValue(1);
    EXPECT_TRUE(Shows("state0", CQVPropPageIO::InputOn));
    Click("invert0");
    EXPECT_TRUE(Shows("state0", CQVPropPageIO::InputOff));
    Click("state1");
    EXPECT_EQ(m_module->GetInputs()[1]->GetRawValue(), 1);
    Click("state6");
    Click("state7");
    Click("state7");
    EXPECT_TRUE(Shows("state6", CQVPropPageIO::OutputOn));
    EXPECT_TRUE(Shows("state7", CQVPropPageIO::OutputOff));

    EXPECT_THAT(FindUntranslatedTexts(*m_dialog), IsEmpty());
    Screenshot(*m_dialog, "io-fr");
    SetLanguage("EN");
    Screenshot(*m_dialog, "io-en");

    m_module->SetConnected(false);
    EXPECT_TRUE(Shows("state6", CQVPropPageIO::OutputUndefined));
    EXPECT_FALSE(Find(*m_dialog, "type0").isEnabled());
    Choose(*m_dialog, "type9", "Output");
    EXPECT_TRUE(m_module->GetPoint(9)->IsOutput());
}

// A polarity takes effect at once; a refused name leaves the module's own in the tree and the field, and stores nothing.
TEST_F(IOPage, APolarityClickedUnderAnEmptyNameShowsTheModulesNameAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(std::make_unique<CameraWithContacts>()));
    const auto& contact = dynamic_cast<const CQVIOLogic&>(*m_module->GetPoint(0));
    Type("name", "");
    EXPECT_EQ(Selected(), "");
    Click("invert0");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide !"));
    EXPECT_EQ(Selected(), "Portail");
    EXPECT_EQ(TextOf(*m_dialog, "name"), "Portail");
    EXPECT_FALSE(Find<QCheckBox>(*m_dialog, "invert0").isChecked());
    EXPECT_TRUE(contact.IsNormallyOpen());

    Click("invert0");
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_FALSE(contact.IsNormallyOpen());
}

TEST_F(IOPage, ARefusedTabChangeKeepsTheEditedRows)
{
    ASSERT_NO_FATAL_FAILURE(OpenOn(std::make_unique<CameraWithContacts>()));
    Type("name0", "Porte");
    Type("name", "");
    ClickTab(1);
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide !"));
    EXPECT_EQ(Tabs().currentIndex(), 0);

    Type("name", "Grille");
    EXPECT_EQ(Selected(), "Grille");
    ClickTab(1);
    EXPECT_EQ(m_module->GetPoint(0)->GetName(), "Porte");
    EXPECT_FALSE(IsShown("invert0") || IsShown("name1"));
    m_module->SetConnected(true);
    m_module->GetAnalogInputs()[0]->SetRawValue(-5'000'000'000);
    EXPECT_TRUE(RunUntil([&] { return TextOf(*m_dialog, "state0") == "-5000000000"; }));
}

TEST_F(IOPage, AClickSwitchesACamerasRelayAndEscapeStopsTheDevice)
{
    const OnvifCamera camera;
    auto device = std::make_unique<CQVPeriphONVIF>();
    device->SetAddress("127.0.0.1");
    device->SetPort(camera.Port());
    ASSERT_TRUE(device->AutoDetect());
    ASSERT_NO_FATAL_FAILURE(OpenOn(std::move(device)));
    ASSERT_TRUE(RunUntil([&] { return m_module->IsConnected(); }));
    Click("state" + std::to_string(m_module->GetInputs().size() + 1));
    EXPECT_TRUE(camera.WaitForRequests("SetRelayOutputState relay&1 active"));

    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_device->IsStarted());
}

TEST_F(IOPage, AnAdamModuleShowsItsCoilsAndAClickSwitchesItsRelay)
{
    const uint16_t port = FreePort();
    const Child server(PythonPeer("modbus_server.py", {std::to_string(port)})); // coils 0, 2 and 15 on
    CQVModbusClient coils;
    ASSERT_TRUE(WaitForListener(port) && coils.Connect("127.0.0.1", port));
    auto device = std::make_unique<CQVPeriphAdam6066>();
    device->SetAddress("127.0.0.1");
    device->SetPort(port);
    ASSERT_NO_FATAL_FAILURE(OpenOn(std::move(device)));
    EXPECT_TRUE(Shows("state0", CQVPropPageIO::InputOn));
    EXPECT_TRUE(Shows("state1", CQVPropPageIO::InputOff));
    EXPECT_TRUE(Shows("state2", CQVPropPageIO::InputOn));

    Click("state7"); // the second relay
    std::array<bool, 2> relays{};
    EXPECT_TRUE(RunUntil([&] { return coils.ReadCoils(16, relays) && relays == std::array{false, true}; }));
}

} // namespace
