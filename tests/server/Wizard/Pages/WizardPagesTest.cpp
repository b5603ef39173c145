/*
 * Runs the installation wizard page by page through its real widgets and compares messages, shown
 * fields and gathered data with what each step should accept or refuse. The fixture supplies the
 * application, a table of adapters and the devices that a search finds, which have to be set
 * before the wizard opens or the search starts. Each page writes its values to the shared wizard
 * data when it is left, and the last step applies them in a thread of its own. Some refusals and
 * that final run finish after the click returns, so the tests wait for them. Expected texts are
 * French unless a test switches the language.
 */
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Wizard/QVPropPageNetworkPeriph.h"
#include "WizardFixture.h"
#include "platform/Disks.h"
#include "server/Configuration/PageShots.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

class WizardPages : public WizardFixture
{
};

// The items are read in their current order, so after a sort the result shows the sorted rows.
std::vector<std::string> ColumnOf(const QTreeWidget& list, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts.push_back(FromQString(list.topLevelItem(row)->text(column)));
    return texts;
}

void ClickHeader(QTreeWidget& list, int column)
{
    QHeaderView& header = *list.header();
    // Clicks the middle of the section, away from the borders, where a press would resize the
    // column instead of sorting. The position takes the list's horizontal scrolling into account.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(column) + header.sectionSize(column) / 2, header.height() / 2));
    QApplication::processEvents();
}

TEST_F(WizardPages, OpensOnItsWelcomeAndSavesTheBoxAtOnce)
{
    Open();
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(IsShown("doNotShowAgain"));
    EXPECT_FALSE(IsShown("previous"));
    EXPECT_EQ(TextOf("next"), "Suivant >");
    EXPECT_EQ(m_wizard->size(), CQVDialWizard::kSize);

    Click("doNotShowAgain");
    Click("cancel");
    EXPECT_FALSE(m_wizard->isVisible());
    // A second application reads the same folder while the first is still running. The setting
    // must therefore have been written by the click on the box and not when the application stops.
    CQVMyApp reloaded(m_folder.Path("tovuserver"));
    ASSERT_TRUE(reloaded.Start({}));
    EXPECT_FALSE(reloaded.GetSettings().displayWizard);
    reloaded.Stop();
}

TEST_F(WizardPages, EscapeAndTheCloseBoxObeyTheCancelButton)
{
    Open();
    // The third flag is the one that governs cancel. While it is off, neither Escape nor a close
    // of the window may end the wizard.
    m_wizard->EnableButtons(false, false, false);
    QTest::keyClick(m_wizard.get(), Qt::Key_Escape);
    m_wizard->close();
    QApplication::processEvents();
    EXPECT_TRUE(m_wizard->isVisible());

    m_wizard->EnableButtons(false, false, true);
    QTest::keyClick(m_wizard.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_wizard->isVisible());
    EXPECT_EQ(m_wizard->result(), QDialog::Rejected);
}

TEST_F(WizardPages, TheNetworkStepStoresAnAdapterOnlyWhenAllThreeValuesPass)
{
    struct Case
    {
        const char* address;
        const char* mask;
        const char* gateway;
        const char* message; // none when accepted
        const char* proposal;
    };
    const Case cases[] = {
        {"10.1.2.3", "255.255.255.255", "10.1.2.1",
         "Le masque de sous-réseau n'est pas valide !\nUne valeur par défaut va être définie.", "255.0.0.0"},
        {"10.1.2.3", "0.0.0.0", "10.1.2.1", "Le masque de sous-réseau n'est pas valide !\nUne valeur par défaut va être définie.",
         "255.0.0.0"},
        {"10.1.2.3", "255.0.255.0", "10.1.2.1",
         "Le masque de sous-réseau n'est pas valide !\nUne valeur par défaut va être définie.", "255.0.0.0"},
        {"10.1.2.3", "255.0.0.0", "192.168.1.1", "La passerelle n'est pas accessible !\nUne valeur par défaut va être définie.",
         "10.0.0.1"},
        {"10.1.2.3", "255.255.255.0", "0.0.0.0", "La passerelle n'est pas accessible !\nUne valeur par défaut va être définie.",
         "10.1.2.1"},
        {"0.0.0.0", "255.255.255.0", "10.1.2.1", "L'adresse IP ne doit pas être vide !", nullptr},
        {"10.1.2.5", "255.255.255.254", "10.1.2.4", nullptr, nullptr},
        {"10.1.2.5", "128.0.0.0", "10.9.9.9", nullptr, nullptr},
        {"010.001.002.009", "255.255.255.0", "10.1.2.1", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.address) + " " + c.mask + " " + c.gateway);
        // One fixed adapter for each round, so that index 0 of the stored list is the adapter
        // being edited.
        m_network.adapters = {MakeAdapter("eth0", "192.168.1.10", "255.255.255.0", "192.168.1.1")};
        Open();
        Next();
        // The fields are locked until this button is pressed.
        Click("modify");
        Type("address", c.address);
        Type("mask", c.mask);
        Type("gateway", c.gateway);
        Next();
        const CQVNetworkAdapter& adapter = *Data().Adapters.GetAt(0);
        if (c.message)
        {
            EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(c.message));
            EXPECT_EQ(Step(), 1);
            // Nothing is stored in part: even where the typed address was good, a bad mask or
            // gateway leaves the adapter with its old values.
            EXPECT_EQ(adapter.GetAddress().ToString(), "192.168.1.10");
            EXPECT_EQ(adapter.GetMask().ToString(), "255.255.255.0");
            if (c.proposal)
            {
                // The proposal replaces the field that was refused, the mask or the gateway
                // depending on the row, so either may hold it.
                EXPECT_THAT((std::vector{TextOf("mask"), TextOf("gateway")}), testing::Contains(c.proposal));
            }
        }
        else
        {
            EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
            EXPECT_EQ(Step(), 2);
            EXPECT_EQ(adapter.GetAddress(),
                      CQVIPAddress(c.address == std::string_view("010.001.002.009") ? "10.1.2.9" : c.address));
            EXPECT_EQ(adapter.GetMask().ToString(), c.mask);
            EXPECT_TRUE(adapter.IsModified());
        }
        // Destroyed here because Open builds the new wizard before it releases the old one, and
        // two would exist for a moment.
        m_wizard.reset();
    }
}

TEST_F(WizardPages, LeavingTheNetworkStepMakesTheAdapterStaticAndListsAdaptersByName)
{
    m_network.adapters = {MakeAdapter("wlan0", "192.168.1.10", "255.255.255.0", "192.168.1.1", true),
                          MakeAdapter("eth1", "10.1.2.3", "255.255.255.0", "10.1.2.1")};
    Open();
    Next();
    auto& interfaces = Find<QComboBox>(*m_wizard, "interface");
    // The box is sorted by name, yet the adapter that comes first in the table is the one
    // selected. The stored list keeps the order of the table, so index 0 below is still wlan0.
    EXPECT_EQ(FromQString(interfaces.itemText(0)), "eth1");
    EXPECT_EQ(TextOf("interface"), "wlan0");
    EXPECT_EQ(TextOf("address"), "192.168.1.10");
    EXPECT_FALSE(IsEnabled("address"));
    Next();
    const CQVNetworkAdapter& wlan = *Data().Adapters.GetAt(0);
    // Nothing was edited: leaving the step is enough to turn the address given by DHCP into a
    // fixed one and mark the adapter as modified. The adapter that was not selected stays as it
    // was.
    EXPECT_FALSE(wlan.IsDHCP());
    EXPECT_TRUE(wlan.IsModified());
    EXPECT_EQ(wlan.GetAddress().ToString(), "192.168.1.10");
    EXPECT_FALSE(Data().Adapters.GetAt(1)->IsModified());
}

// A machine without adapters is no dead end: the first step says why the wizard cannot go on and what to do, and lets it go on
// as soon as an adapter is connected.
TEST_F(WizardPages, WithoutAnAdapterTheFirstStepSaysWhyItCannotGoOnUntilOneComes)
{
    m_network.adapters.clear();
    Open();
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(IsShown("noAdapter"));
    EXPECT_FALSE(IsEnabled("next"));
    EXPECT_TRUE(IsEnabled("cancel"));
    CheckShots(*m_wizard, "wizard-no-adapter");
    SetLanguage("FR");

    m_network.adapters = {MakeAdapter("eth0", "192.168.1.10", "255.255.255.0", "192.168.1.1")};
    // No button is pressed here: the open page has to notice the new adapter by itself.
    ASSERT_TRUE(RunUntil([&] { return IsEnabled("next"); }));
    EXPECT_FALSE(IsShown("noAdapter"));
    Next();
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(TextOf("interface"), "eth0");
    EXPECT_FALSE(IsShown("noAdapter"));
    EXPECT_TRUE(IsEnabled("next"));
    // Coming back must not lock the step again now that an adapter is known.
    Click("previous");
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(IsEnabled("next"));
}

TEST_F(WizardPages, ARefusedChangeOfInterfaceSelectsTheFormerOneAgainWithWhatWasTyped)
{
    Open();
    Next();
    Click("modify");
    Type("mask", "255.0.255.0");
    // Choosing another adapter first checks the one being left, and its mask has a gap.
    Choose(*m_wizard, "interface", "eth1");
    EXPECT_EQ(m_screen.TakeMessages().size(), 1u);
    // The former selection comes back after the event that changed it, so it has to be waited for.
    ASSERT_TRUE(RunUntil([this] { return TextOf("interface") == "eth0"; }));
    EXPECT_EQ(TextOf("address"), "192.168.1.10");
    EXPECT_EQ(TextOf("mask"), "255.255.255.0"); // the proposal for a class C address
    EXPECT_EQ(Data().Adapters.GetAt(0)->GetMask().ToString(), "255.255.255.0");

    // The proposal left in the field is valid, so the same choice now passes without a message.
    Choose(*m_wizard, "interface", "eth1");
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_EQ(TextOf("address"), "10.1.2.3");
}

TEST_F(WizardPages, ALongModelNameWidensItsColumn)
{
    const std::string model = "AXIS Q6075-E PTZ Network Camera 50 Hz (firmware 10.12)";
    m_answering = {MakeFound(BrandIndex::Axis, model, "192.168.1.1")};
    Open();
    Next();
    Next();
    const QTreeWidget& list = FoundList();
    // The column must be at least as wide as the text drawn in the list's own font, or the end of
    // the name would be cut.
    EXPECT_GE(list.columnWidth(CQVPropPageWizardPeriph::kModel), list.fontMetrics().horizontalAdvance(ToQString(model)));
    EXPECT_FALSE(IsShown("nothingFound"));
}

TEST_F(WizardPages, TheSearchSortsByColumnAndHandsOnlyNewAddressesOver)
{
    // Four answers for three addresses: the third repeats the address of the first and must be
    // dropped, so the first record for an address wins. The last one has the address of a device
    // that the application gets below.
    m_answering = {MakeFound(BrandIndex::Axis, "P1346", "192.168.1.1", "00-40-8C-00-00-01"),
                   MakeFound(BrandIndex::ONVIF, "NVT", "10.0.0.2"), MakeFound(BrandIndex::ONVIF, "Dup", "192.168.1.1"),
                   MakeFound(BrandIndex::Sony, "SNC", "10.0.0.3", "08-00-46-00-00-01")};
    CQVListPeriphBasic& devices = m_app.GetDeviceList();
    devices.AddWithObjects(devices.CreateByType(CQVPeriphHTTPRTSP::kType), true)->SetAddress("10.0.0.3");
    Open();
    Next();
    Next();
    QTreeWidget& list = FoundList();
    // Before any click the rows keep the order of the answers. The device that is already known is
    // listed as well; it is left out later, when the step is left.
    EXPECT_THAT(ColumnOf(list, CQVPropPageWizardPeriph::kModel), ElementsAre("P1346", "NVT", "SNC"));

    ClickHeader(list, CQVPropPageWizardPeriph::kModel);
    EXPECT_THAT(ColumnOf(list, CQVPropPageWizardPeriph::kModel), ElementsAre("NVT", "P1346", "SNC"));
    // A second click on the same column reverses the order; a click on another column starts in
    // ascending order again.
    ClickHeader(list, CQVPropPageWizardPeriph::kModel);
    EXPECT_THAT(ColumnOf(list, CQVPropPageWizardPeriph::kModel), ElementsAre("SNC", "P1346", "NVT"));
    ClickHeader(list, CQVPropPageWizardPeriph::kAddress);
    EXPECT_THAT(ColumnOf(list, CQVPropPageWizardPeriph::kAddress), ElementsAre("10.0.0.2", "10.0.0.3", "192.168.1.1"));

    // Sorted by address, row 0 is the NVT. With it unchecked and the SNC already known to the
    // application, the P1346 alone is handed over.
    list.topLevelItem(0)->setCheckState(CQVPropPageWizardPeriph::kCheck, Qt::Unchecked);
    Next();
    ASSERT_EQ(Data().FoundDevices.size(), 1u);
    EXPECT_EQ(Data().FoundDevices[0].record->Model, "P1346");

    Click("previous");
    Next();
    // Leaving the step again replaces the handed list; appending to it would give 2.
    EXPECT_EQ(Data().FoundDevices.size(), 1u);
    Click("previous");
    Click("previous");
    // The step before the search is entered once more, so the next press searches anew, and an
    // empty answer must also clear what was handed over earlier.
    m_answering.clear();
    Next();
    Next();
    EXPECT_THAT(Data().FoundDevices, IsEmpty());
}

// A camera that no search finds is added by the address of its stream, or by its address and the stream's path; two at one
// address are told apart by their port and path.
// A search that finds nothing says so and what can be done, until a device is added by hand.
TEST_F(WizardPages, ACameraAddedByHandTakesItsStreamPathOrItsWholeStreamAddress)
{
    Open();
    Next();
    Next();
    EXPECT_TRUE(IsShown("nothingFound"));
    CheckShots(*m_wizard, "wizard-nothing-found");
    SetLanguage("FR");
    const auto add = [this](std::function<void(QWidget&)> fill) {
        // The handler is set before the click because the chooser is modal. It holds its own copy
        // of the function, so it does not depend on the parameter.
        test::OnNextDialog([fill](QWidget& chooser) {
            auto& models = test::Find<QTreeWidget>(chooser, "models");
            EXPECT_FALSE(test::Find(chooser, "stream").isEnabled()); // until a camera that takes one is chosen
            models.setCurrentItem(
                models.findItems(ToQString("Caméra HTTP/RTSP"), Qt::MatchExactly | Qt::MatchRecursive).value(0));
            EXPECT_TRUE(test::Find(chooser, "stream").isEnabled());
            fill(chooser);
        });
        Click("addByType");
    };
    add([](QWidget& chooser) {
        // A path without its slash is refused. The dialog stays open on the refusal, so the second
        // text goes into the same field.
        test::Type(chooser, "stream", "cam0");
        test::Click(chooser, "ok");
        test::Type(chooser, "stream", "RTSP://admin:pa:ss@127.0.0.1:8555/cam0?profile=1");
        // The address is taken apart when the field is left. The test types without moving the
        // focus, so it calls the signal itself.
        QMetaObject::invokeMethod(&test::Find(chooser, "stream"), "editingFinished");
        // The login leaves the address for its own fields, where the password is hidden.
        EXPECT_EQ(test::TextOf(chooser, "stream"), "rtsp://127.0.0.1:8555/cam0?profile=1");
        EXPECT_EQ(test::TextOf(chooser, "user"), "admin");
        EXPECT_EQ(test::TextOf(chooser, "address"), "127.0.0.1");
        test::Click(chooser, "ok");
    });
    add([](QWidget& chooser) {
        // The second camera has the same address and differs in port and path, which must be
        // enough to keep both.
        test::Type(chooser, "address", "127.0.0.1");
        test::Type(chooser, "port", "8556");
        test::Type(chooser, "stream", "/cam1");
        test::Click(chooser, "ok");
    });
    EXPECT_THAT(
        m_screen.TakeMessages(),
        ElementsAre("Le flux vidéo doit être un chemin commençant par \"/\", ou une adresse rtsp:// ou http:// complète."));
    const QTreeWidget& list = FoundList();
    EXPECT_THAT(ColumnOf(list, CQVPropPageWizardPeriph::kAddress),
                ElementsAre("127.0.0.1:8555/cam0?profile=1", "127.0.0.1:8556/cam1"));
    EXPECT_FALSE(IsShown("nothingFound"));
    EXPECT_GE(list.columnWidth(CQVPropPageWizardPeriph::kAddress),
              list.fontMetrics().horizontalAdvance(ToQString("127.0.0.1:8555/cam0?profile=1")));
    CheckShots(*m_wizard, "wizard-typed-cameras");

    Next();
    ASSERT_EQ(Data().FoundDevices.size(), 2u);
    const TTypedDevice& whole = *Data().FoundDevices[0].typed;
    // The login is split at its first colon, so the password keeps the one it contains. The query
    // stays part of the path.
    EXPECT_EQ(std::tie(whole.port, whole.user, whole.password, whole.streamPath),
              std::tuple(8555, "admin", "pa:ss", "/cam0?profile=1"));
    // The record holds the bare address; port and path are kept in the typed part, though the list
    // shows them joined.
    EXPECT_EQ(Data().FoundDevices[0].record->IPAddress, "127.0.0.1");
    const TTypedDevice& path = *Data().FoundDevices[1].typed;
    EXPECT_EQ(std::tie(path.port, path.streamPath), std::tuple(8556, "/cam1"));
    // A path alone does not name a protocol, and then the stream is not taken as HTTP.
    EXPECT_FALSE(path.httpStream);
}

TEST_F(WizardPages, TheDeviceStepAsksForAModeAndStrongPasswordsWhenASamsungCameraIsFound)
{
    struct Case
    {
        const char* password;
        const char* withSamsung; // the refusal, or none
    };
    // Each refused password breaks one rule more narrowly than the last: length, kinds of
    // characters, four equal in a row, four rising in a row. The two accepted ones mark the
    // limits: three equal characters pass, and so does a falling run such as 9876.
    const Case cases[] = {
        {"a", "Le mot de passe doit contenir au moins 8 caractères !"},
        {"abcdefgh", "Le mot de passe doit contenir des minuscules, des majuscules et des chiffres !"},
        {"Abcdéfgh", "Le mot de passe doit contenir des minuscules, des majuscules et des chiffres !"},
        {"Ab1xyzzzz", "Le mot de passe ne doit pas contenir plus de trois caractères consécutifs identiques !"},
        {"Ab1x6789", "Le mot de passe ne doit pas contenir plus de trois caractères consécutifs se succédant !"},
        {"Ab1xzzz9", nullptr},
        {"Ab1x9876", nullptr},
    };
    // The same passwords are tried without and with a Samsung camera; without one, all of them are
    // accepted.
    for (const bool samsung : {false, true})
    {
        m_answering = {MakeFound(samsung ? BrandIndex::Samsung : BrandIndex::Axis, "M", "192.168.1.50", "00-00-00-00-00-01")};
        Open();
        GoTo(kDeviceSetupStep);
        EXPECT_FALSE(IsEnabled("next"));
        // The proposal is the address after that of the chosen adapter, 10 + 1 = 11.
        EXPECT_EQ(TextOf("startAddress"), "192.168.1.11");
        Click("factoryMode");
        EXPECT_TRUE(IsEnabled("next"));
        // This is the field of the other mode, the one for devices that already have a login.
        EXPECT_FALSE(IsEnabled("password"));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.password) + (samsung ? " with" : " without"));
            Type("newPassword", c.password);
            Type("newConfirmation", c.password);
            Next();
            const char* refusal = samsung ? c.withSamsung : nullptr;
            const std::vector<std::string> expected = refusal ? std::vector<std::string>{refusal} : std::vector<std::string>{};
            EXPECT_EQ(m_screen.TakeMessages(), expected);
            if (!refusal)
            {
                EXPECT_EQ(Data().DevicePassword, c.password);
                EXPECT_TRUE(Data().DefineAddress && Data().DefinePassword);
                // An accepted password has moved the wizard on, so it goes back for the next case;
                // a refused one has left it on the page.
                Click("previous");
            }
        }
        m_wizard.reset();
    }
}

TEST_F(WizardPages, TheDeviceStepChecksTheStartAddressAndKeepsItInConfiguredMode)
{
    // A saved start address outside the network of the adapter is not offered; the computed
    // proposal takes its place.
    m_app.GetSettings().wizardStartAddress = "172.16.0.1";
    Open();
    GoTo(kDeviceSetupStep);
    EXPECT_EQ(TextOf("startAddress"), "192.168.1.11");
    auto& page = Find<CQVPropPageNetworkPeriph>(*m_wizard, "deviceSetupPage");
    // Called directly because the button is disabled while no mode is chosen.
    EXPECT_FALSE(page.Store());
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez choisir le mode de configuration des périphériques !"));

    Click("factoryMode");
    Type("startAddress", "172.16.0.9");
    Type("newPassword", "x");
    Type("newConfirmation", "y");
    Next();
    // Both the confirmation and the address are wrong here, and only the confirmation is reported:
    // it is checked first, and the check stops at the first refusal.
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("La confirmation du mot de passe est invalide !"));
    Type("newConfirmation", "x");
    Next();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("L'adresse n'est pas accessible !\nUne valeur par défaut va être définie."));
    EXPECT_EQ(TextOf("startAddress"), "192.168.1.11");

    // Outside the network too, but in the other mode the address is not used, so it is stored
    // without a check and its field is locked.
    Type("startAddress", "10.1.2.200");
    ChooseConfiguredMode();
    EXPECT_FALSE(IsEnabled("startAddress"));
    Next();
    EXPECT_EQ(Step(), kDeviceSetupStep + 1);
    EXPECT_FALSE(Data().DefineAddress || Data().DefinePassword);
    EXPECT_EQ(Data().StartAddress.ToString(), "10.1.2.200");
    EXPECT_EQ(Data().DevicePassword, "secret");

    // The mode is cleared while another page is shown. Coming back must show neither button chosen
    // and must not bring back the former choice.
    page.ClearMode();
    Click("previous");
    EXPECT_FALSE(Find<QRadioButton>(*m_wizard, "factoryMode").isChecked() ||
                 Find<QRadioButton>(*m_wizard, "configuredMode").isChecked());
}

TEST_F(WizardPages, TheDeviceStepSaysThatDevicesAddedByHandKeepTheirOwnLogin)
{
    Open();
    GoTo(kDeviceSetupStep);
    const QLabel& note = Find<QLabel>(*m_wizard, "configuredNote");
    const QWidget& mode = Find(*m_wizard, "configuredMode");
    const std::pair<const char*, const char*> texts[] = {
        {"FR", "Ces identifiants servent aux périphériques détectés : ceux ajoutés à la main gardent les leurs."},
        {"EN", "This login is for the devices that were found: those added by hand keep their own."},
    };
    for (const auto& [language, text] : texts)
    {
        SCOPED_TRACE(language);
        // The language changes while the page is open, so the text must follow without the page
        // being entered again.
        SetLanguage(language);
        EXPECT_EQ(TextOf("configuredNote"), text);
        // Under the mode whose login it speaks of, and whole.
        EXPECT_TRUE(note.isVisible());
        // Both positions are converted to the wizard's coordinates, because positions relative to
        // different parents could not be compared.
        EXPECT_GT(note.mapTo(m_wizard.get(), QPoint()).y(), mode.mapTo(m_wizard.get(), QPoint()).y());
        // The text wraps, so the height it needs at its present width tells whether the label cuts
        // it.
        EXPECT_LE(note.heightForWidth(note.width()), note.height());
    }
    SetLanguage("FR");
}

TEST_F(WizardPages, TheUsersStepChecksOnlyTheUsersItAdds)
{
    Open();
    GoTo(4);
    auto& tree = Find<QTreeWidget>(*m_wizard, "users");
    // The application has no users yet, so the step begins with one new user, its name selected so
    // that typing replaces it.
    ASSERT_EQ(tree.topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(TextOf("name"), "Nouvel utilisateur");
    EXPECT_EQ(FromQString(Find<QLineEdit>(*m_wizard, "name").selectedText()), "Nouvel utilisateur");
    Next();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le mot de passe ne doit pas être vide !"));
    // The only user cannot be deleted; the refusal comes instead of the question.
    Click("delete");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez déclarer au moins un utilisateur !"));

    Type("name", "alice");
    EXPECT_EQ(FromQString(tree.topLevelItem(0)->child(0)->text(0)), "alice");
    Type("password", "pw");
    // Differs in case alone, which must be enough to refuse it.
    Type("confirmation", "PW");
    Click("add");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("La confirmation du mot de passe est invalide !"));
    // Adding first stores the user being edited, so a refused confirmation adds nobody.
    EXPECT_EQ(Data().NewUsers.GetSize(), 1);
    Type("confirmation", "pw");
    Click("add");
    ASSERT_EQ(Data().NewUsers.GetSize(), 2);
    EXPECT_EQ(Data().NewUsers.GetAt(0)->GetPassword(), "pw");

    // A wrong confirmation keeps the user in the edits selected.
    Type("name", "bob");
    Type("password", "1");
    QTreeWidgetItem* alice = tree.topLevelItem(0)->child(0);
    // A real click, so that the tree has already begun to change its selection when the page
    // refuses.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(alice).center());
    ASSERT_TRUE(RunUntil([&] { return !m_screen.messages.empty(); }));
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("La confirmation du mot de passe est invalide !"));
    // The selection is put back after the click has been handled, hence the second wait.
    ASSERT_TRUE(RunUntil([&] { return tree.currentItem() == tree.topLevelItem(0)->child(1); }));
    EXPECT_EQ(TextOf("name"), "bob");
    // What was typed stays in the fields and has not reached the stored user, yet the question
    // below names the typed one.
    EXPECT_EQ(Data().NewUsers.GetAt(1)->GetName(), "Nouvel utilisateur");
    Click("delete"); // asks first, and "Non" keeps the user
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Êtes-vous sûr de vouloir supprimer 'bob' ?"));
    EXPECT_EQ(Data().NewUsers.GetSize(), 2);
    m_screen.answers = {true};
    Click("delete");
    EXPECT_EQ(Data().NewUsers.GetSize(), 1);
    EXPECT_EQ(TextOf("name"), "alice");
}

TEST_F(WizardPages, AnApplicationUserIsOnlyShown)
{
    // Users of the application are not checked again, so this one must not stop the wizard. It
    // also means that no new user is created when the step opens.
    AddAppUser("admin", ""); // a password that the wizard would refuse
    Open();
    GoTo(4);
    auto& tree = Find<QTreeWidget>(*m_wizard, "users");
    ASSERT_EQ(tree.topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(tree.currentItem(), nullptr);
    EXPECT_FALSE(IsEnabled("name"));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(0)->child(0)).center());
    ASSERT_TRUE(RunUntil([&] { return TextOf("name") == "admin"; }));
    EXPECT_FALSE(IsEnabled("name") || IsEnabled("delete"));
    // Adding next to a user that is only shown has nothing to check or store first, so no message
    // may appear.
    Click("add");
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    Type("password", "p");
    Type("confirmation", "p");
    // With the name emptied, the question has to do without it.
    Type("name", "");
    m_screen.answers = {true};
    Click("delete");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Êtes-vous sûr de vouloir supprimer cet utilisateur ?"));
    // The last new user may go here, unlike in a wizard whose application has no user of its own.
    EXPECT_TRUE(Data().NewUsers.IsEmpty());
    EXPECT_FALSE(IsEnabled("name"));
    Next();
    EXPECT_EQ(Step(), 5);
}

TEST_F(WizardPages, TheStorageStepKeepsRetentionsWithinAYear)
{
    struct Case
    {
        const char* typed;
        const char* unit;
        std::optional<uint32_t> minutes; // none when refused
    };
    // The limit is one year in either unit: 365 * 24 * 60 = 8760 * 60 = 525600 minutes. Zero is
    // accepted and stored as 0, the value that the box without limit stores as well. In 32 bits,
    // 178956971 days * 24 would wrap round to 8 hours and pass, and 99999999999 does not fit in 32
    // bits at all, so both must be refused before they are cut down.
    const Case cases[] = {
        {"365", "Jour(s)", 365 * 24 * 60}, {"366", "Jour(s)", {}},   {"8760", "Heure(s)", 8760 * 60},
        {"8761", "Heure(s)", {}},          {"0", "Heure(s)", 0},     {"178956971", "Jour(s)", {}},
        {"99999999999", "Heure(s)", {}},   {"48", "Heure(s)", 2880},
    };
    // Lets the users step be passed without filling it in.
    AddAppUser("admin", "pw");
    Open();
    GoTo(5);
    EXPECT_EQ(TextOf("retention"), "30");
    EXPECT_EQ(TextOf("unit"), "Jour(s)");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + " " + c.unit);
        Type("retention", c.typed);
        Choose(*m_wizard, "unit", c.unit);
        Next();
        if (c.minutes)
        {
            EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
            EXPECT_EQ(Data().StorageDelay, *c.minutes);
            Click("previous");
        }
        else
        {
            EXPECT_THAT(m_screen.TakeMessages(),
                        ElementsAre("La durée de conservation doit être comprise entre 1 heure et 365 jours."));
            EXPECT_EQ(Step(), 5);
        }
    }
    Click("previous");
    Next();
    // 2880 minutes are exactly 2 * 1440, so the larger unit can show them without loss.
    EXPECT_EQ(TextOf("retention"), "2"); // 48 hours, shown back in days
    EXPECT_EQ(TextOf("unit"), "Jour(s)");
    Click("noLimit");
    EXPECT_EQ(TextOf("retention"), "Infini");
    EXPECT_FALSE(IsEnabled("retention"));
    Click("noLimit"); // gives back what was there
    EXPECT_EQ(TextOf("retention"), "2");
    EXPECT_EQ(TextOf("unit"), "Jour(s)");
    Click("noLimit");

    m_screen.paths = {m_folder.MakeDirectory("other") + "/"};
    Click("browse");
    Next();
    EXPECT_EQ(Data().StoragePath, m_folder.Path("other") + "/");
    // No limit is stored as 0, although the box was last unchecked with a retention of 2 days.
    EXPECT_EQ(Data().StorageDelay, 0u);
}

// As df says: of 1000 bytes, 100 for the administrator only and 450 free for anyone, 50 % are used.
TEST_F(WizardPages, TheStorageStepCountsTheDiskAsDfDoes)
{
    AddAppUser("admin", "pw");
    const platform::TestDisk disk(platform::NativeString(m_folder.Path("storage")), platform::DiskSpace{1000, 450, 100});
    Open();
    GoTo(5);
    // Used is 1000 - 450 - 100 = 450, measured against what ordinary users can have, 450 + 450 =
    // 900. Taking everything that is not free as used would give 55.
    EXPECT_EQ(Find<QProgressBar>(*m_wizard, "diskUsed").value(), 50);
}

TEST_F(WizardPages, FinishingCommitsWhatWasGathered)
{
    Open();
    GoTo(4);
    Type("name", "alice");
    Type("password", "pw");
    Type("confirmation", "pw");
    // The first press leaves the users and the second the storage, which its defaults satisfy. The
    // summary is then on screen.
    Next();
    Next();
    const std::string summary = FromQString(Find<QPlainTextEdit>(*m_wizard, "log").toPlainText());
    EXPECT_THAT(summary, testing::HasSubstr("- Configuration de l'interface réseau \"eth0\""));
    EXPECT_THAT(summary, testing::HasSubstr("- Ajout de l'utilisateur \"alice\""));
    EXPECT_EQ(TextOf("next"), "Terminer");

    // However soon the plan's thread is done, the press that starts it leaves the wizard open on its report.
    Click("next");
    EXPECT_TRUE(m_wizard->isVisible());
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    // The same button goes through three texts: it starts the plan, waits disabled or renamed, and
    // at last closes the wizard.
    ASSERT_TRUE(RunUntil([this] { return IsEnabled("next") && TextOf("next") == "Fermer"; }));
    // With the plan carried out there is nothing left to cancel, so Escape must not close the
    // wizard either.
    EXPECT_FALSE(IsEnabled("cancel"));
    QTest::keyClick(m_wizard.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_wizard->isVisible());
    EXPECT_THAT(FromQString(Find<QPlainTextEdit>(*m_wizard, "log").toPlainText()), testing::HasSubstr("Configuration terminée."));
    // The stored report ends its lines with a carriage return and a line feed, unlike the text
    // read from the box.
    EXPECT_THAT(Data().InstallReport, testing::HasSubstr("Configuration terminée.\r\n"));
    CheckShots(*m_wizard, "wizard-report");
    SetLanguage("FR");

    Click("next");
    EXPECT_EQ(m_wizard->result(), QDialog::Accepted);
    // A press that reaches the button after the finish, as one queued behind its progress would, commits nothing again.
    QTest::mouseClick(&Find(*m_wizard, "next"), Qt::LeftButton);
    QApplication::processEvents();
    // One question, from the press that closed the wizard. A repeated finish would have asked it
    // twice.
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Voulez-vous enregistrer une copie de la configuration ?"));
    ASSERT_TRUE(m_app.GetUserRightsList().FindByName("alice"));
    EXPECT_THAT(m_network.calls, testing::Contains("apply eth0 192.168.1.10"));
}

// The plan is then in its second's pause after the device, or has just ended; either way the wizard closes with its thread
// joined, and nothing of it reaches the application.
TEST_F(WizardPages, ClosingTheWizardStopsThePlanWhereverItIs)
{
    m_network.adapters = {MakeAdapter("lo", "127.0.0.1", "255.0.0.0", "")};
    m_answering = {MakeFound(BrandIndex::ONVIF, "Door M1", "127.0.0.2")};
    m_answering[0].ServiceAddress = "http://127.0.0.2:9/onvif/device_service"; // nothing listens there
    AddAppUser("admin", "pw");
    Open();
    GoTo(CQVDialWizard::kStepCount - 1);
    Click("next");
    const auto& log = Find<QPlainTextEdit>(*m_wizard, "log");
    // Waits until the plan has begun with the device, then until something follows that line, so
    // the close comes after the attempt and not before it.
    ASSERT_TRUE(RunUntil([&] { return log.toPlainText().contains(QStringLiteral("Auto-configuration")); }));
    ASSERT_TRUE(RunUntil([&] { return !log.toPlainText().endsWith(QStringLiteral("Auto-configuration")); }));
    // The log belongs to the wizard, so the reference to it may not be used after this.
    m_wizard.reset();
    // The device was already worked on, so an empty list shows that it had not been handed to the
    // application on the way.
    EXPECT_TRUE(m_app.GetDeviceList().IsEmpty());
}

TEST_F(WizardPages, HaveTheirTextsInTheTableAndTheirPictures)
{
    Open();
    for (int step = 0; step < CQVDialWizard::kStepCount; ++step)
    {
        CheckShots(*m_wizard, "wizard-step" + std::to_string(step + 1));
        SetLanguage("FR");
        // The new user offered by this step has a name but no password, and GoTo could not leave
        // the step without one.
        if (step == 4)
        {
            Type("password", "pw");
            Type("confirmation", "pw");
        }
        if (step + 1 < CQVDialWizard::kStepCount)
            GoTo(step + 1);
    }

    // The summary and the report are written in the language of the moment.
    SetLanguage("EN");
    // The summary is written when its step is entered, so going back and forward renews it in the
    // new language.
    Click("previous");
    Next();
    Click("next");
    // The text of the button is waited for in English, which shows that the running plan also uses
    // the current language.
    ASSERT_TRUE(RunUntil([this] { return IsEnabled("next") && TextOf("next") == "Close"; }));
    EXPECT_THAT(Data().InstallReport, testing::HasSubstr("Configuration complete."));
    Screenshot(*m_wizard, "wizard-report-EN-run");
    SetLanguage("FR");
}

} // namespace
