/*
 * Drives the configuration dialog as a user would and checks what its logic, alert, notification,
 * calendar, contact, messaging, till and SIP pages show, refuse and store. Many tests prepare
 * objects directly in the application, call RefreshAll, then Open, and compare those same objects
 * with the fields afterwards. Selecting another tree node makes the current page check and store
 * its fields; a refusal queues a message, keeps the node selected and leaves the object as it was.
 * Questions take their answers from m_screen.answers, and a handler for a modal dialog is
 * registered before the click that opens it. The end-to-end tests then start the server and follow
 * an event to a mail, HTTP, TCP, SIA or FTP peer.
 */
#include "Alarm/LiveImage.h"
#include "Alarm/QVAlarm.h"
#include "Alarm/QVFTPAlert.h"
#include "Alarm/Transmitters/SIAFrame.h"
#include "Analyse/QVBubbleFilterAnalysePlaque.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Automaton/Gates/QVPorteALARM.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/Gates/QVPorteTEMPOCALENDRIER.h"
#include "Automaton/QVAutomate.h"
#include "DialogFixture.h"
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/Protocols/Mail/QVSMS.h"
#include "Network/QVPortManager.h"
#include "Network/QVSocket.h"
#include "Notification/QVHTTPNotifyOut.h"
#include "Notification/QVTCPNotifyOut.h"
#include "Notification/QVTCPNotifyServer.h"
#include "PageShots.h"
#include "Pages/Automaton/GateFields.h"
#include "Pages/PointLabel.h"
#include "Pages/Tickets/QVPropPageTicket.h"
#include "Periphs/Audio/QVSIPCall.h"
#include "Site/QVCalendar.h"
#include "Site/QVContact.h"
#include "System/Text/Format.h"
#include "Ticket/QVTicketCaisse.h"
#include "Toolkit/Form.h"
#include "Toolkit/QVStaticCalendar.h"
#include "platform/Clock.h"
#include "support/Certificate.h"
#include "support/MailServer.h"
#include "support/RtspCamera.h"
#include "support/TcpPeer.h"
#include <filesystem>
#include <ranges>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

using namespace test;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{

// The field labels that the window shows in English: a user tells the fields apart by them.
std::vector<std::string> EnglishFieldLabels(QWidget& window)
{
    // The window is relabelled in place, so its texts are read between two language changes.
    // French has to come back before returning, because the tests find nodes and list items by
    // their French texts.
    SetLanguage("EN");
    std::vector<std::string> labels;
    for (const QLabel* label : window.findChildren<QLabel*>())
    {
        // A label on a hidden row or an unselected tab is not visible to Qt, so it cannot count as
        // a duplicate of one that the user really sees.
        if (label->isVisible() && label->text().endsWith(u':'))
            labels.push_back(FromQString(label->text()));
    }
    SetLanguage("FR");
    // Sorting puts equal labels side by side, which lets the caller find a duplicate with
    // adjacent_find: "A:", "B:", "A:" becomes "A:", "A:", "B:".
    std::ranges::sort(labels);
    return labels;
}

// An I/O module that starts with no hardware behind it, so that a device can own points for the
// pages to list.
class HandDrivenModule final : public CQVModuleIOBasic
{
public:
    bool Start() override { return true; }
};

// Two logic contacts and one analog input.
class CameraWithContacts final : public CQVPeriphHTTPRTSP
{
public:
    // The analog input is there to be left out: the gate rows must offer logic points, and one
    // test checks that no item containing "Analog" is listed.
    CameraWithContacts() { GetDescriptor().io = {.inputs = 2, .outputs = 2, .configurable = 0, .analogInputs = 1}; }

    // Left empty, so that building the descriptor does not touch the counts set in the
    // constructor.
    void BuildDescriptor(bool) override {}
    CQVModuleIOBasic* CreateModuleIO() override { return Attach(std::make_unique<HandDrivenModule>()); }
};

// Fixture in which the dialog is not open yet when a test begins. A test can therefore create its
// objects first and call Open() once they exist; the helpers that read or click need m_dialog and
// come after that.
class LogicPages : public DialogFixture
{
protected:
    // The device joins the application's list before its module is created and named, and
    // RefreshAll comes last, once the points of "Portail" exist.
    void SetUp() override
    {
        DialogFixture::SetUp();
        CQVPeriphBasic* device = m_app.GetDeviceList().Add(std::make_unique<CameraWithContacts>());
        device->CreateModuleIO()->SetName("Portail");
        m_app.RefreshAll();
    }

    CQVAutomate& Automaton() const { return m_app.GetAutomate(); }

    // The camera "Cour", which plays the RTSP peer.
    CQVPeriphBasic& AddPlayingCamera(const RtspCamera& source)
    {
        // The camera keeps the port and path of the source, not the source itself, so the caller's
        // RtspCamera has to live as long as pictures are expected from it.
        CQVPeriphBasic& camera = AddCamera("Cour");
        camera.SetAddress("127.0.0.1");
        camera.SetVideoPort(0, source.Port());
        dynamic_cast<CQVPeriphHTTPRTSP&>(camera).SetRequestUrl(1, "/live");
        return camera;
    }

    // The virtual input "Bouton", bistable as every virtual input is at first.
    CQVInputVirtual& AddButton()
    {
        CQVInputVirtual& button = *Automaton().GetVirtualInputList().AddNew();
        button.SetName("Bouton");
        return button;
    }

    // The guard "Martin", who has a mail address.
    CQVContact& AddGuard()
    {
        CQVContact& guard = *m_app.GetContactList().AddNew();
        guard.SetName("Martin");
        guard.SetMail("guard@example.org");
        return guard;
    }

    // Gives the texts in the order of the list, with the leading dashes that stand for "none"
    // where the page has them. Callers that check the sorting skip that first entry.
    std::vector<std::string> Items(std::string_view combo) const
    {
        std::vector<std::string> items;
        const auto& box = Find<QComboBox>(*m_dialog, combo);
        for (int index = 0; index < box.count(); ++index)
            items.push_back(FromQString(box.itemText(index)));
        return items;
    }

    // Adds a gate of that type on the list page and answers it; its page is shown.
    CQVPorteBasic& AddGate(std::string_view type)
    {
        // Going to the list page leaves the page shown before, which is then stored or refused; a
        // refusal would keep the selection there. The new gate is read from the end of the
        // automaton's list, so this relies on the page appending it: with two gates present, the
        // third is at index 2.
        Select("Portes logiques");
        Choose(*m_dialog, "type", type);
        Click("add");
        return *Automaton().GetGateList().GetAt(Automaton().GetGateList().GetSize() - 1);
    }

    // The shown gate's first output becomes a new virtual output of that name, made by the page's own button; true once the
    // tree shows it.
    [[nodiscard]] bool MakeOutput(std::string_view name)
    {
        // The handler is registered first because the click opens the dialog that it fills. It
        // holds its own copy of the name rather than the caller's view.
        OnNextDialog([name = std::string(name)](QWidget& dialog) {
            test::Type(dialog, "name", name);
            test::Click(dialog, "ok");
        });
        Click("output1New");
        // The tree gets its new node some time after the dialog closes, so events are run until it
        // appears. A false result means that the wait ran out, and callers assert on it before
        // they use the output.
        return RunUntil([&] { return !Tree().findItems(ToQString(name), Qt::MatchExactly | Qt::MatchRecursive).isEmpty(); });
    }

    // Leaves by way of a node that has no part in these tests. When the page refuses, the
    // selection stays where it was and the reason waits in m_screen, so a test reads Selected() or
    // TakeMessages() right after this.
    void Leave() { Select("Réseau"); }

    // The saved tree, one leaf a line, without the secrets and the contacts, which are scrambled anew at each save.
    std::string DumpConfig()
    {
        // Reads the file on disk, not the live objects, so SaveConfig() has to run before each
        // dump that is to show the present state.
        const RunResult dump = RunProgram(PythonPeer("config_tree.py", {"dump", m_app.GetDataDirectory() + "/config.tvx"}));
        EXPECT_EQ(dump.exitCode, 0) << dump.errors;
        std::string kept;
        for (const auto line : std::views::split(dump.output, '\n'))
        {
            const std::string_view leaf(line.begin(), line.end());
            const auto has = [&](std::string_view key) { return leaf.find(key) != std::string_view::npos; };
            // Both spellings of the key are needed: "PASSSWORD" with three S does not contain
            // "PASSWORD", so one test would let the other's leaves through and two dumps of the
            // same settings would differ.
            if (!has("PASSWORD") && !has("PASSSWORD") && !has("HTTPNOTIFY/USER") && !has("CONTACT/CONTACT/"))
                kept.append(leaf).append("\n");
        }
        return kept;
    }
    std::string Text(std::string_view name) const { return TextOf(*m_dialog, name); }
};

TEST_F(LogicPages, TheGeneralViewShowsTheAdvancedSectionInItsOrder)
{
    Open();
    const auto items = Tree().findItems(ToQString("Avancé"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    std::vector<std::string> children;
    for (int index = 0; index < items.front()->childCount(); ++index)
        children.push_back(FromQString(items.front()->child(index)->text(0)));
    // Compared unsorted, because the order belongs to what is checked: it is not alphabetical, as
    // "Gestion d'événements" comes before "Caisses".
    EXPECT_THAT(children, ElementsAre("Gestion d'événements", "Caisses", "Calendriers", "Communication"));
    EXPECT_TRUE(Tree().findItems(ToQString("Filtres d'analyse"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

TEST_F(LogicPages, TheGateTypesAreSortedAndEachAddsItsGate)
{
    Open();
    Select("Portes logiques");
    EXPECT_THAT(Items("type"), ElementsAre("Bascule", "Bascule RS", "Démultiplexeur", "Et", "Front descendant", "Front montant",
                                           "Inverseur", "Multiplexeur", "Ou", "Ou exclusif", "Suiveur", "Temporisation"));
    // The label in the list and the stored type keyword are different words: "Temporisation" makes
    // a TEMPOCALENDRIER and "Suiveur" an OUI. Saved configurations and CreateGate use the keyword,
    // the pages the label.
    EXPECT_EQ(AddGate("Temporisation").GetTypeName(), "TEMPOCALENDRIER");
    EXPECT_EQ(Selected(), "Temporisation : Nouvelle porte");
    EXPECT_TRUE(IsShown("hold"));
    EXPECT_EQ(AddGate("Suiveur").GetTypeName(), "OUI");
    // Default names are not numbered, so two new gates of one type share the same tree text. A
    // test that must find one of them again by its label gives it a name first or adds only one.
    EXPECT_EQ(AddGate("Suiveur").GetName(), "Nouvelle porte");
    EXPECT_EQ(Automaton().GetGateList().GetSize(), 3);
    // Journal() does not give the entries in the order of creation: the timer was added first and
    // comes last here.
    EXPECT_THAT(Journal(), ElementsAre("Ajout 'Suiveur : Nouvelle porte'", "Ajout 'Suiveur : Nouvelle porte'",
                                       "Ajout 'Temporisation : Nouvelle porte'"));
}

TEST_F(LogicPages, TheRowsFollowTheGateAndOfferOnlyPointsOfTheInputsKind)
{
    Open();
    // One gate for each shape of the page: a single row on both sides, the full four inputs, and
    // more than one output.
    const struct
    {
        std::string_view type;
        int inputs;
        int outputs;
    } cases[] = {{"Suiveur", 1, 1}, {"Et", 4, 1}, {"Démultiplexeur", 2, 2}};
    for (const auto& [type, inputs, outputs] : cases)
    {
        SCOPED_TRACE(type);
        AddGate(type);
        for (int row = 1; row <= 4; ++row)
        {
            // The page has up to four rows a side and shows the first ones that the gate needs.
            // For "Et", input4 is shown while output2 is hidden; for "Démultiplexeur", input2 and
            // output2 are the last ones shown.
            EXPECT_EQ(IsShown("input" + std::to_string(row)), row <= inputs);
            EXPECT_EQ(IsShown("output" + std::to_string(row)), row <= outputs);
        }
    }
    const auto offered = Items("input1");
    EXPECT_EQ(offered.front(), "------------");
    EXPECT_TRUE(std::ranges::none_of(offered, [](const std::string& item) { return item.find("Analog") != std::string::npos; }));
    // The sort check starts at the second entry, since the dashes for "none" stay on top whatever
    // the order of the points.
    EXPECT_TRUE(std::ranges::is_sorted(offered.begin() + 1, offered.end()));

    // A new "Et" copies logic 1 on every input.
    CQVPorteBasic& et = AddGate("Et");
    const std::string one = Text("input1");
    EXPECT_EQ(Text("input4"), one);
    EXPECT_NE(one, "------------");
    Leave();
    // GetInput counts from 0 where the fields count from 1, so index 3 is the row "input4". The
    // links are compared after leaving, once the page has stored them.
    EXPECT_EQ(et.GetInput(3)->GetLink(), et.GetInput(0)->GetLink());
}

// A gate or an alert built on a plate scenario's point says so while no reader can feed that scenario, once for a point chosen
// twice, and says nothing once plates may come.
TEST_F(LogicPages, AnInputThatNoPlateCanRaiseIsNamedWithItsReason)
{
    // The scenario is created before Open so that its point is in the combos. Two different
    // reasons are then checked in turn: first no plate reader exists at all, then one exists but
    // the scenario has not chosen it.
    CQVListBubbleFilterAnalyse& filters = m_app.GetAnalyseFilterList();
    auto& scenario = dynamic_cast<CQVBubbleFilterAnalysePlaque&>(*filters.CreateByType(AnalyseType::PlateScenario));
    scenario.SetName("Barrière");
    const std::string recognized = GetPointLabel(*scenario.GetIO(0));
    Open();
    // A hidden label counts as silence even if it still holds an earlier text, so the expectations
    // can compare with an empty string.
    const auto said = [&] { return IsShown("silentInputs") ? Text("silentInputs") : std::string(); };
    const std::string noReader =
        recognized + " : Aucun lecteur de plaques n'est configuré (« Analyse vidéo ») : aucune plaque n'est lue.";

    AddGate("Et");
    EXPECT_EQ(said(), "");
    // Two of the four inputs take the same point, and the expected text still holds its name and
    // reason a single time.
    Choose(*m_dialog, "input2", recognized);
    Choose(*m_dialog, "input3", recognized);
    EXPECT_EQ(said(), noReader);
    CheckShots(*m_dialog, "gate-input-no-plate-reader");
    SetLanguage("FR");
    AddGate("Temporisation");
    Choose(*m_dialog, "input", recognized);
    EXPECT_EQ(said(), noReader);
    Select("Alertes email/sms");
    Click("add");
    Choose(*m_dialog, "event", recognized);
    EXPECT_EQ(said(), noReader);
    // The warning follows the combo at once: going back to "none" clears it with no need to leave
    // the page, and choosing the point again prepares the stored link for the second half.
    Choose(*m_dialog, "event", "------------");
    EXPECT_EQ(said(), "");
    Choose(*m_dialog, "event", recognized);
    Leave();

    CQVBubbleFilterAnalyseBasic& reader = *filters.CreateByType(AnalyseType::Absys);
    reader.SetName("Entrée");
    // The reader was created behind the open dialog, so the tree has to be rebuilt before its
    // nodes are used again.
    m_dialog->RebuildTree();
    // Both pages were stored with the scenario's point, so selecting them again works the reason
    // out anew. It has changed, since a reader now exists but the scenario has no stream.
    for (const std::string_view gate : {"Et : Nouvelle porte", "Alerte email/sms : Nouvelle alerte email/sms"})
    {
        SCOPED_TRACE(gate);
        Select(gate);
        EXPECT_EQ(said(), recognized + " : Son scénario n'a aucun filtre d'analyse choisi : ce point ne se déclenche jamais.");
    }
    // The scenario refers to its reader by GUID. With that set, the gate's page, selected again,
    // has nothing left to say.
    scenario.SetStream(reader.GetGUID());
    Select("Et : Nouvelle porte");
    EXPECT_EQ(said(), "");
}

// A gate's caption is one text, so that English reads "And gate" where French reads "Porte Et".
TEST_F(LogicPages, AGatesCaptionIsTranslatedWhole)
{
    for (const std::string_view keyword : {"OUI", "NON", "OU", "ET", "XOR", "RS", "BASCULE", "MUX", "MUXA", "DEMUX", "FRONTM",
                                           "FRONTD", "FRONTMD", "DELAI", "TEMPO", "SOMME", "COMPTAGE", "PTZSELECTION"})
    {
        // The gate is made outside the automaton and lives for one turn of the loop. An unreadable
        // keyword would give null, hence the assertion before the caption is read.
        const std::unique_ptr<CQVPorteBasic> gate = CQVAutomate::CreateGate(keyword);
        ASSERT_TRUE(gate) << keyword;
        SetLanguage("EN");
        const std::string english = Translate(gate->GetFrenchCaption());
        SetLanguage("FR");
        // French has been restored by now, so the French caption is compared with a display name
        // read in the same language; only the translation was taken in English.
        EXPECT_EQ(gate->GetFrenchCaption(), "Porte " + gate->GetDisplayName()) << keyword;
        EXPECT_TRUE(english.ends_with(" gate")) << keyword << ": " << english;
    }
    Open();
    AddGate("Et");
    SetLanguage("EN");
    // The title of the page already on screen must change with the language, without the node
    // being selected again.
    EXPECT_EQ(FromQString(test::Find<QGroupBox>(*m_dialog, "gate").title()), "And gate");
}

TEST_F(LogicPages, AGateStoresItsLinksOnlyOnceAccepted)
{
    Open();
    CQVPorteBasic& gate = AddGate("Suiveur");
    // A constant point is passed over, because unused inputs can be linked to one: a link to a
    // real point can only come from the choice made on this page.
    const CQVIOBasic* input = m_app.GetInputPoints().FindIf([](const CQVIOBasic& point) { return !IsConstantPoint(&point); });
    CQVIOBasic* output = m_app.GetOutputPoints().GetAt(0);
    ASSERT_TRUE(input && output);
    Choose(*m_dialog, "input1", GetPointLabel(*input));
    Choose(*m_dialog, "output1", GetPointLabel(*output));
    Type("name", "");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    // The tree label follows the field as it is typed, hence the empty name after the colon, while
    // the gate still has its old name. The label alone therefore does not prove that something was
    // stored.
    EXPECT_EQ(Selected(), "Suiveur : ");
    EXPECT_EQ(gate.GetName(), "Nouvelle porte");
    // The input was chosen correctly, yet it is not stored either: one refused field holds back
    // the whole page.
    EXPECT_EQ(gate.GetInput(0)->GetLink(), nullptr);

    // A Greek capital omega is outside the characters that the application accepts, while the
    // accented "Entrée" typed next goes through.
    Find<QLineEdit>(*m_dialog, "name").setText(QString::fromUtf16(u"\u03A9mega"));
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Ce texte contient des caractères non pris en charge."));

    Type("name", "Entrée");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_EQ(gate.GetName(), "Entrée");
    EXPECT_EQ(gate.GetInput(0)->GetLink(), input);
    // Links are kept on the receiving side. The gate's input points to the point it reads, but for
    // an output it is the output point that holds the link back to the gate's output.
    EXPECT_EQ(output->GetLink(), gate.GetOutput(0));
    Select("Suiveur : Entrée");
    EXPECT_EQ(Text("output1"), GetPointLabel(*output));

    Choose(*m_dialog, "output1", "------------");
    Leave();
    // Choosing "none" has to clear the link on the output point, since the gate itself holds
    // nothing to reset on that side.
    EXPECT_EQ(output->GetLink(), nullptr);
}

TEST_F(LogicPages, TheNewOutputButtonMakesALinkedVirtualOutput)
{
    Open();
    CQVPorteBasic& gate = AddGate("Suiveur");
    // Closing the dialog without "ok" must create nothing, so the list of virtual outputs is still
    // empty after the click.
    OnNextDialog([](QWidget& dialog) { dialog.close(); });
    Click("output1New");
    EXPECT_TRUE(Automaton().GetVirtualOutputs().IsEmpty());

    // It stays, linked, although the page then refuses its empty name.
    Type("name", "");
    OnNextDialog([](QWidget& dialog) {
        test::Type(dialog, "name", "Sirène");
        test::Click(dialog, "ok");
    });
    // The new output is created and linked first, and the page is then stored and refused for its
    // empty name. The refusal does not undo the output, which the next lines look for in the
    // automaton.
    Click("output1New");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    ASSERT_EQ(Automaton().GetVirtualOutputs().GetSize(), 1);
    const CQVOutputVirtual& siren = *Automaton().GetVirtualOutputs().GetAt(0);
    EXPECT_EQ(siren.GetName(), "Sirène");
    EXPECT_EQ(siren.GetLink(), gate.GetOutput(0));
    // The output exists at once but its node comes later. The field is read after the wait, so
    // that it is checked on the page as it stands once the tree has been renewed.
    ASSERT_TRUE(
        RunUntil([&] { return !Tree().findItems(ToQString("Sirène"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty(); }));
    EXPECT_THAT(Journal(), ElementsAre("Ajout 'Sirène'", "Ajout 'Suiveur : Nouvelle porte'"));
    EXPECT_EQ(Text("output1"), GetPointLabel(siren));
}

// The points that a gate reads and drives are read whole, beside the widest tree.
TEST_F(LogicPages, AGatesPointsAreShownWhole)
{
    // The long name widens the tree, which leaves the page the least room beside it.
    AddLongNamedCamera();
    Open();
    CQVPorteBasic& gate = AddGate("Et");
    OnNextDialog([](QWidget& dialog) {
        test::Type(dialog, "name", "alerte incendie du hall d'entrée");
        test::Click(dialog, "ok");
    });
    Click("output1New");
    // Waits for the combo to show the new output, since the widths below are measured on its
    // current text.
    ASSERT_TRUE(RunUntil([&] { return Text("output1").find("alerte incendie") != std::string::npos; }));
    for (const std::string_view name : {"input1", "output1"})
    {
        const auto& combo = test::Find<QComboBox>(*m_dialog, name);
        EXPECT_GE(combo.width(), combo.minimumSizeHint().width()) << name;
        // The minimum size hint alone could be met with a cut text, so the width of the text
        // itself is measured too, with 30 pixels over for what the combo draws around it.
        EXPECT_GE(combo.width(), combo.fontMetrics().horizontalAdvance(combo.currentText()) + 30) << name;
    }
    EXPECT_TRUE(PageFitsAcross());
    EXPECT_NE(gate.GetOutput(0), nullptr);
    Screenshot(*m_dialog, "gate-fr");
}

TEST_F(LogicPages, DurationsShowInTheirLargestUnitAndMustFitThirtyTwoBits)
{
    Open();
    auto& gate = dynamic_cast<CQVPorteTEMPOCALENDRIER&>(AddGate("Temporisation"));
    Type("name", "Tempo");
    Leave();
    // The largest unit that divides the milliseconds exactly is shown. 120000 is 2 minutes; 90000
    // is 1.5 minutes, so it stays 90 seconds; 1500 is not a whole number of seconds. Zero divides
    // by them all but shows in milliseconds.
    const struct
    {
        uint32_t stored;
        std::string count;
        std::string unit;
    } shown[] = {{90000, "90", "s"}, {120000, "2", "min"}, {1500, "1500", "ms"}, {0, "0", "ms"}};
    for (const auto& [stored, count, unit] : shown)
    {
        // Set while another page is shown; the page reads the gate when it is selected again.
        gate.SetTime(stored);
        Select("Temporisation : Tempo");
        EXPECT_EQ(Text("time") + Text("timeUnit"), count + unit);
        Leave();
    }
    // The limit is an unsigned 32-bit number of milliseconds, 4294967295. 71582 minutes make
    // 4294920000 and fit, 71583 make 4294980000 and do not. Twenty nines exceed even 64 bits, so
    // the number itself must not wrap while it is read. An empty field counts as zero.
    const struct
    {
        std::string count;
        std::string unit;
        std::optional<uint32_t> stored;
    } typed[] = {{"2", "min", 120000},
                 {"", "s", 0},
                 {"71582", "min", 4294920000u},
                 {"71583", "min", {}},
                 {"99999999999999999999", "ms", {}}};
    for (const auto& [count, unit, stored] : typed)
    {
        SCOPED_TRACE(count + unit);
        // 7 and "Avant" are marks: if either has changed after a refusal, the page wrote something
        // before it had checked everything.
        gate.SetTimeMaintient(7);
        // Renamed behind the dialog, so the tree still reads "Tempo" and the node can be found
        // under that label.
        gate.SetName("Avant");
        Select("Temporisation : Tempo");
        Type("hold", count);
        Choose(*m_dialog, "holdUnit", unit);
        Type("name", "Tempo");
        Leave();
        EXPECT_EQ(gate.GetTimeMaintient(), stored.value_or(7));
        EXPECT_EQ(gate.GetName(), stored ? "Tempo" : "Avant");
        const std::vector<std::string> refusal{"La durée saisie est trop grande."};
        EXPECT_EQ(m_screen.TakeMessages(), stored ? std::vector<std::string>{} : refusal);
        // A refused page keeps the selection, so a valid duration has to let it go before the next
        // row can select the node afresh. This also stores the name "Tempo" again.
        if (!stored)
        {
            Type("hold", "1");
            Leave();
        }
    }
}

TEST_F(LogicPages, ATimedGateTakesItsCalendarAndKeepsItsLinksOnAReload)
{
    // The calendar exists before the dialog opens, so it is listed after the dashes that stand for
    // no calendar.
    CQVCalendar& calendar = *m_app.GetCalendarList().AddNew();
    calendar.SetName("Semaine");
    m_app.RefreshAll();
    Open();
    auto& gate = dynamic_cast<CQVPorteTEMPOCALENDRIER&>(AddGate("Temporisation"));
    EXPECT_THAT(Items("calendar"), ElementsAre("-------", "Semaine"));
    Choose(*m_dialog, "calendar", "Semaine");
    Leave();
    // A calendar is wired like a signal: the gate's kCalendar input links to the calendar's own
    // point, so there is no separate calendar field to keep in step.
    EXPECT_EQ(gate.GetInput(CQVPorteTEMPOCALENDRIER::kCalendar)->GetLink(), &calendar.GetIO());
    Select("Temporisation : Nouvelle porte");
    EXPECT_EQ(Text("calendar"), "Semaine");
    Choose(*m_dialog, "calendar", "-------");
    Leave();
    EXPECT_EQ(gate.GetInput(CQVPorteTEMPOCALENDRIER::kCalendar)->GetLink(), nullptr);
}

TEST_F(LogicPages, EachListAddsItsItemWithItsDefaultName)
{
    const struct
    {
        std::string_view list;
        std::string_view item;
    } lists[] = {{"Alertes email/sms", "Alerte email/sms : Nouvelle alerte email/sms"},
                 {"Entrées virtuelles", "Nouvelle entrée virtuelle"},
                 {"Sorties virtuelles", "Nouvelle sortie virtuelle"},
                 {"Calendriers", "Nouveau calendrier"},
                 {"Carnet d'adresses", "Nouveau contact"},
                 {"Client FTP", "Nouveau client FTP"},
                 {"Notifications HTTP (envoi)", "Nouvelle notification"},

                 {"Alarmes", "Alarme : Nouvelle alarme"}}; // last: it cannot be left without a keypad
    Open();
    for (const auto& [list, item] : lists)
    {
        SCOPED_TRACE(list);
        // Selecting the next list leaves the item just added, so each default item before the last
        // must be accepted as it is. A page that refused its defaults would hold the selection and
        // fail the following row.
        Select(list);
        Click("add");
        EXPECT_EQ(Selected(), item);
    }
}

TEST_F(LogicPages, VirtualPointsKeepTheirHiddenPolarity)
{
    CQVOutputVirtual& output = *Automaton().GetVirtualOutputs().AddNew();
    output.SetName("Relais");
    // The opposite of what the input below keeps, so that a page which wrote a default polarity
    // from its hidden field would be noticed on one of the two.
    output.SetNormallyOpen(false);
    CQVInputVirtual& input = *Automaton().GetVirtualInputList().AddNew();
    input.SetName("Bouton");
    m_app.RefreshAll();
    Open();
    Select("Relais");
    EXPECT_FALSE(IsShown("polarity"));
    Type("name", "Relais 2");
    EXPECT_EQ(Selected(), "Relais 2");
    // Selecting another node is what stores the output's page; until then the new name was in the
    // tree and the field alone.
    Select("Bouton");
    EXPECT_EQ(output.GetName(), "Relais 2");
    EXPECT_FALSE(output.IsNormallyOpen());
    EXPECT_EQ(Text("behaviour"), "Bistable");
    Choose(*m_dialog, "behaviour", "Monostable");
    Type("name", "");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    // The behaviour was changed together with an empty name, so it must wait too. It is stored a
    // few lines further on, once the name is back.
    EXPECT_TRUE(input.IsBistable());
    Type("name", "Bouton");
    Leave();
    EXPECT_FALSE(input.IsBistable());
    EXPECT_TRUE(input.IsNormallyOpen());
}

TEST_F(LogicPages, ACalendarIsPaintedOnACopyThatApplyStores)
{
    CQVCalendar& calendar = *m_app.GetCalendarList().AddNew();
    calendar.SetName("Bureaux");
    m_app.RefreshAll();
    Open();
    Select("Bureaux");
    // The widget paints on its own copy of the calendar. The test compares the two all along:
    // week.GetCalendar() changes with the mouse, calendar changes when the page is accepted.
    auto& week = Find<CQVStaticCalendar>(*m_dialog, "week");
    // The slots are given as day and row, and both ends are painted. The drag runs from the centre
    // of one slot to the centre of the other, clear of the borders.
    const auto paint = [&](QPoint from, QPoint to) {
        Drag(*week.viewport(), week.GetSlotRect(from).center(), week.GetSlotRect(to).center());
    };
    // Times are seconds from Monday midnight, so 09:00 is 32400, in the second of the two painted
    // hours.
    constexpr uint32_t kMonday9 = 9 * 3600;
    paint({0, 8}, {0, 9}); // Monday, 08:00 to 10:00
    EXPECT_EQ(week.GetCalendar().GetValueAt(kMonday9), 1);
    EXPECT_EQ(calendar.GetValueAt(kMonday9), 0);

    Type("name", "");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    EXPECT_EQ(calendar.GetValueAt(kMonday9), 0);
    Type("name", "Bureaux");
    Leave();
    EXPECT_EQ(calendar.GetValueAt(kMonday9), 1);
    // The end of a range is outside it: rows 8 and 9 cover 08:00 up to 10:00, and the second 36000
    // already reads 0.
    EXPECT_EQ(calendar.GetValueAt(10 * 3600), 0);

    Select("Bureaux");
    Choose(*m_dialog, "display", "Quart d'heure");
    paint({0, 0}, {0, 0}); // the first page now starts at midnight, a row a quarter of an hour
    // A row is now 900 seconds long, so minute 14, second 840, is inside the painted slot and
    // minute 16, second 960, is after it. The hours painted in the other display are still there.
    EXPECT_EQ(week.GetCalendar().GetValueAt(14 * 60), 1);
    EXPECT_EQ(week.GetCalendar().GetValueAt(16 * 60), 0);
    EXPECT_EQ(week.GetCalendar().GetValueAt(kMonday9), 1);
    Leave();
    EXPECT_EQ(calendar.GetValueAt(14 * 60), 1);
}

TEST_F(LogicPages, AContactShowsItsDisplayNameAndKeepsItsLines)
{
    CQVContact& contact = *m_app.GetContactList().AddNew();
    contact.SetName("Martin");
    m_app.RefreshAll();
    Open();
    Select("Martin");
    Type("firstName", "Anne");
    // The tree shows the first name and the name as they are typed, and drops the separating space
    // when one of them is empty, as the next step shows.
    EXPECT_EQ(Selected(), "Anne Martin");
    Type("name", "");
    EXPECT_EQ(Selected(), "Anne");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    // The first name was valid but came with an empty name, so it is not stored.
    EXPECT_EQ(contact.GetFirstName(), "");
    Type("name", "Martin");
    Type("mail", "anne@example.org");
    Find<QPlainTextEdit>(*m_dialog, "description").setPlainText(QStringLiteral("Gardienne\nNuit"));
    Leave();
    EXPECT_EQ(contact.GetFirstName(), "Anne");
    EXPECT_EQ(contact.GetMail(), "anne@example.org");
    // Line ends are converted both ways: the editor works with a bare line feed, the contact
    // stores a carriage return and line feed, and the page shows a bare line feed again.
    EXPECT_EQ(contact.GetDescription(), "Gardienne\r\nNuit");
    Select("Anne Martin");
    EXPECT_EQ(Text("description"), "Gardienne\nNuit");

    // Answers the confirmation that the deletion asks for. It is queued before the click because
    // the question comes up during it.
    m_screen.answers = {true};
    Click("delete");
    EXPECT_TRUE(m_app.GetContactList().IsEmpty());
}

TEST_F(LogicPages, TCPNotificationsAreRefusedUntilComplete)
{
    CQVTCPNotifyIn& received = *m_app.GetTCPNotifyServer().AddNew();
    received.SetName("Badge");
    m_app.RefreshAll();
    Open();
    Select("Notifications TCP (envoi)");
    Click("add");
    CQVTCPNotifyOut& sent = *m_app.GetTCPNotifyClient().GetAt(0);
    const uint16_t port = sent.GetPort();
    Type("port", "70000");
    // The field drops the digit that would take it beyond 65535: 7000 is still possible, 70000 is
    // not. The port is therefore typed back whole before the page is left.
    EXPECT_EQ(Text("port"), "7000");
    Type("port", std::to_string(port));
    Type("address", "127.0.0.1");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_EQ(sent.GetAddress(), "127.0.0.1");
    Select("Nouvelle notification");
    for (const auto& [address, typedPort, message] :
         {std::tuple{"", "80", "L'adresse ne doit pas être vide."}, {"127.0.0.1", "", "Le port ne doit pas être vide."}})
    {
        Type("address", address);
        Type("port", typedPort);
        Leave();
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(message));
        // Port 80 in the first row is valid, but it came with an empty address and must not reach
        // the notification.
        EXPECT_EQ(sent.GetPort(), port);
    }
    // Zero is a port that this page takes, unlike an empty field. The notification server's page
    // refuses it.
    Type("port", "0");
    Find<QPlainTextEdit>(*m_dialog, "message").setPlainText(QStringLiteral("ALARME\n1"));
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_EQ(sent.GetAddress(), "127.0.0.1");
    EXPECT_EQ(sent.GetPort(), 0);
    EXPECT_EQ(sent.GetMessage(), "ALARME\r\n1");

    Select("Badge");
    Type("message", "");
    Click("close");
    Leave();
    // A received notification may have an empty message; the sender's page asks for an address and
    // a port instead.
    EXPECT_EQ(received.GetMessage(), "");
    EXPECT_TRUE(received.GetClose());
}

TEST_F(LogicPages, TheMailTestSpeaksToARealServerWithTheTypedValuesOnly)
{
    // One certificate serves both encrypted servers, and Trust() comes before any connection so
    // that the client can accept it. The three servers stay alive to the end of the test, since
    // their mails are read after the loop.
    const Certificate certificate;
    certificate.Trust();
    const MailServer plain({"--auth", "LOGIN"});
    const MailServer startTls({"--starttls", certificate.Path(), certificate.KeyPath(), "--auth", "LOGIN"});
    const MailServer tls({"--tls", certificate.Path(), certificate.KeyPath(), "--auth", "LOGIN"});
    auto& mail = *FindModule<CQVMail>("CQVMail");
    Open();
    Select("Messagerie");
    Click("test");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Aucun serveur de messagerie n'est défini."));
    // Stored behind the page, to prove later that the test button used the typed server and left
    // this one alone. The dialog is destroyed and opened again so that the page reads it.
    mail.SetServer("stored.example", 2525);
    m_dialog.reset();
    Open();
    Select("Messagerie");
    // The field first holds a prompt, which must not pass for an address: the click refuses it and
    // empties the field.
    EXPECT_EQ(Text("recipient"), "Entrez un contact...");
    Click("test");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Saisissez l'adresse email à laquelle envoyer le message de test."));
    EXPECT_EQ(Text("recipient"), "");

    Type("server", "localhost");
    Type("senderAddress", "site@example.org");
    Type("recipient", "guard@example.org");
    // An empty security stands for a case without authentication. The last two rows give the same
    // message for different reasons: a plain client waits in vain on a TLS port, and nobody
    // listens on the free one. The second row shows that a wrong password is told apart from both.
    const struct
    {
        uint16_t port;
        std::string security; // none without authentication
        std::string password;
        std::string message;
    } cases[] = {{plain.Port(), "Aucune", "s3cret word", "L'email a été envoyé avec succès."},
                 {plain.Port(), "Aucune", "wrong", "Impossible. Les informations d'authentification sont incorrectes."},
                 {startTls.Port(), "STARTTLS", "s3cret word", "L'email a été envoyé avec succès."},
                 {tls.Port(), "SSL/TLS", "s3cret word", "L'email a été envoyé avec succès."},
                 {tls.Port(), "", "", "Impossible. Le serveur ne répond pas."},
                 {FreePort(), "", "", "Impossible. Le serveur ne répond pas."}};
    for (const auto& [port, security, password, message] : cases)
    {
        SCOPED_TRACE(message + security);
        // The click toggles the box, so it is made only when the present state differs from what
        // the row needs.
        if (Find<QCheckBox>(*m_dialog, "authentication").isChecked() != !security.empty())
            Click("authentication");
        if (!security.empty())
        {
            Choose(*m_dialog, "security", security);
            Type("user", "alerts");
            Type("password", password);
        }
        // The port comes after the security, because choosing a security can put its usual port in
        // the field, as the 587 further down shows. In the other order the test server's port
        // would be lost.
        Type("port", std::to_string(port));
        Click("test");
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(message));
    }
    EXPECT_EQ(plain.Read(1, "subject"), "Test");
    EXPECT_TRUE(startTls.HasMail(1));
    EXPECT_TRUE(tls.HasMail(1));
    // Six tests were run with typed values, and the stored server and port are still the first
    // ones: the button saves nothing.
    EXPECT_EQ(mail.GetServer(), "stored.example");
    EXPECT_EQ(mail.GetPort(), 2525);

    Click("authentication");
    Choose(*m_dialog, "security", "STARTTLS");
    EXPECT_EQ(Text("port"), "587");
    Type("user", "alerts");
    Type("password", "s3cret word");
    Leave();
    EXPECT_EQ(mail.GetServer(), "localhost");
    EXPECT_EQ(mail.GetSecurity(), MailSecurity::StartTls);
    Select("Messagerie");
    Click("authentication");
    // Turning the authentication off also clears the user, and leaving then stores no security,
    // although STARTTLS had been stored just before.
    EXPECT_EQ(Text("user"), "");
    Leave();
    EXPECT_FALSE(mail.GetAuthRequired());
    EXPECT_EQ(mail.GetSecurity(), MailSecurity::None);
}

TEST_F(LogicPages, TheSMSTestNeedsWhatTheProviderSendsAndKeepsAnUnofferedProvider)
{
    auto& sms = *FindModule<CQVSMS>("CQVSMS");
    // This provider is not in the page's list, so the combo shows nothing. Leaving must keep the
    // number rather than replace it with a listed one.
    sms.SetProvider(1);
    Open();
    Select("Messagerie");
    Find<QTabWidget>(*m_dialog, "services").setCurrentIndex(1);
    EXPECT_EQ(Text("provider"), "");
    Leave();
    EXPECT_EQ(sms.GetProvider(), 1);

    Select("Messagerie");
    // The page comes back on the tab that was used last.
    EXPECT_EQ(Find<QTabWidget>(*m_dialog, "services").currentIndex(), 1);
    Choose(*m_dialog, "provider", "Free");
    EXPECT_FALSE(Find(*m_dialog, "recipient").isEnabled());
    // The fields are shared between providers and change their meaning: here the recipient is
    // disabled and the password is labelled as an identification key.
    EXPECT_EQ(FromQString(GetFieldLabel(&Find(*m_dialog, "password"))->text()), "Clé d'identification :");
    Click("test");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez saisir un nom d'utilisateur et un mot de passe."));

    // With no gateway in Setup.ini, nothing leaves and the test fails at once.
    Type("user", "site");
    Type("password", "key");
    Click("test");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Erreur lors de l'envoie du sms !"));

    const uint16_t port = FreePort();
    TempDir folder;
    // The gateway script is given this file for its answer, so the file is written before the
    // script starts.
    WriteFile(folder.Path("answer"), "200 ");
    const Certificate certificate;
    certificate.Trust();
    Child gateway(PythonPeer("sms_gateway.py",
                             {std::to_string(port), folder.Path("answer"), "--tls", certificate.Path(), certificate.KeyPath()}));
    ASSERT_TRUE(WaitForListener(port)) << gateway.Errors();
    // The same page that has just failed succeeds with no reopening, so Setup.ini is read when the
    // test is made, not when the dialog opens.
    WriteFile(m_folder.Path("Setup.ini"), "[SMS]\nHost2=localhost\nPort2=" + std::to_string(port) + "\n");
    Click("test");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le sms a été envoyé avec succès."));
    // The request carries what was typed on the page, which has not been left yet.
    EXPECT_EQ(gateway.Output(), "/sendmsg [user=site] [pass=key] [msg=Test OK]\n");

    Choose(*m_dialog, "provider", "SMS ExtraPro");
    Click("test");
    // The second provider needs more than the first, and its missing values are told one at a
    // time: the sender, then the recipient.
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Impossible. Aucun émetteur n'a été déclaré."));
    Type("sender", "Site");
    Click("test");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Impossible. Aucun destinataire n'a été déclaré."));
    Leave();
    // Missing values stop the test button, not the page: the provider is stored although no
    // recipient was given.
    EXPECT_EQ(sms.GetProvider(), 3);
    EXPECT_EQ(sms.GetUser(), "site");
}

TEST_F(LogicPages, AMailAlertMadeOnThePagesSendsItsMailWhenItsEventRises)
{
    const MailServer server;
    const RtspCamera source;
    CQVPeriphBasic& camera = AddPlayingCamera(source);
    CQVInputVirtual& button = AddButton();
    AddGuard();
    // A contact without a mail address, to see that mail cannot be chosen for it.
    m_app.GetContactList().AddNew()->SetName("Sans adresse");
    m_app.RefreshAll();
    Open();

    CQVPorteBasic& follower = AddGate("Suiveur");
    Choose(*m_dialog, "input1", GetPointLabel(button));
    ASSERT_TRUE(MakeOutput("Sirène"));

    Select("Messagerie");
    Type("server", "127.0.0.1");
    Type("port", std::to_string(server.Port()));
    Type("senderAddress", "site@example.org");

    Select("Alertes email/sms");
    Click("add");
    // An alert is a gate among the others in the automaton's list. The follower took index 0, so
    // the alert is at 1.
    auto& alert = dynamic_cast<CQVPorteMAILALERT&>(*Automaton().GetGateList().GetAt(1));
    const CQVOutputVirtual& siren = *Automaton().GetVirtualOutputs().GetAt(0);
    EXPECT_EQ(siren.GetLink(), follower.GetOutput(0));
    Choose(*m_dialog, "event", GetPointLabel(siren));
    Type("time", "0");
    Type("subject", "");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le sujet ne doit pas être vide."));
    // The event was chosen before the empty subject was refused, and it is not linked yet.
    EXPECT_EQ(alert.GetInput(0)->GetLink(), nullptr);

    Type("subject", "Intrusion");
    Choose(*m_dialog, "camera", "Cour");
    Find<QPlainTextEdit>(*m_dialog, "message").setPlainText(QStringLiteral("Porte forcée\nHall"));
    auto& recipients = Find<QTreeWidget>(*m_dialog, "recipients");
    ASSERT_EQ(recipients.topLevelItemCount(), 2);
    // Row 1 is the contact without an address, so mail is not offered. Row 0 is the guard, who has
    // an address but no telephone number, so it is the SMS box that is disabled.
    QTest::mouseClick(recipients.viewport(), Qt::LeftButton, {}, recipients.visualItemRect(recipients.topLevelItem(1)).center());
    EXPECT_FALSE(Find(*m_dialog, "sendMail").isEnabled());
    QTest::mouseClick(recipients.viewport(), Qt::LeftButton, {}, recipients.visualItemRect(recipients.topLevelItem(0)).center());
    EXPECT_FALSE(Find(*m_dialog, "sendSms").isEnabled());
    Click("sendMail");
    EXPECT_EQ(FromQString(recipients.topLevelItem(0)->text(1)), "X");
    // The choice of a recipient reaches the alert as soon as the box is clicked, ahead of the
    // other fields, which wait for the page to be left.
    ASSERT_EQ(alert.GetContactList().size(), 1u);
    // Closing raises a question about something with no rights attached, and the queued answer
    // lets the dialog close. The close also stores the page, as the next two checks show.
    m_screen.answers = {true};
    Click("close");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(testing::HasSubstr("n'a aucun droit associé")));
    EXPECT_EQ(alert.GetInput(0)->GetLink(), &siren);
    EXPECT_EQ(alert.GetMessage(), "Porte forcée\r\nHall");

    // A port of its own, so that starting the server does not depend on what else runs on the
    // machine.
    m_app.GetTCPNotifyServer().SetPort(FreePort());
    platform::TestClock clock;
    ASSERT_TRUE(m_app.StartServer().Succeeded());
    // Waits for a live picture first, since the mail is expected to carry pictures of the camera.
    ASSERT_TRUE(RunUntil([&] { return RequestLiveImage(camera.GetVideoList(0)->GetHead()->GetGUID()).has_value(); }));
    // Moves the test clock over the mail module's start delay, so that the test need not wait it
    // out in real time.
    clock.Advance(std::chrono::milliseconds(CQVMail::kStartDelayMs));
    {
        // The automaton is running by now, so the input is changed under its lock. The inner block
        // ends the lock at once; holding it during the wait would keep the automaton from acting
        // on the change.
        const auto lock = Automaton().Lock();
        button.SetRawValue(1);
    }
    ASSERT_TRUE(server.WaitForMail(1));
    EXPECT_EQ(server.Read(1, "subject"), "Intrusion");
    EXPECT_EQ(server.Read(1, "envelope"), "site@example.org guard@example.org");
    EXPECT_THAT(server.Read(1, "text"), testing::HasSubstr("Porte forcée"));
    int pictures = 0;
    for (const std::string& part : server.ListParts(1))
    {
        if (part.ends_with(".jpg"))
        {
            // FF D8 are the two bytes that open a JPEG, so this checks the content of the part and
            // not just its name.
            EXPECT_TRUE(server.Read(1, part).starts_with("\xFF\xD8")) << part;
            ++pictures;
        }
    }
    // The number of pictures depends on the moment of the event, so the test asks for at least
    // one.
    EXPECT_GE(pictures, 1);
}

TEST_F(LogicPages, TheNotificationServerTakesOnlyAFreePort)
{
    // Its own port from the tests' range: the default one may be held by any program of the machine.
    m_app.GetTCPNotifyServer().SetPort(FreePort());
    Open();
    Select("Notifications TCP (réception)");
    EXPECT_FALSE(Find(*m_dialog, "port").isEnabled());
    Click("active");
    const uint16_t own = m_app.GetTCPNotifyServer().GetPort();
    EXPECT_EQ(Text("port"), std::to_string(own));

    const uint16_t reserved = FreePort();
    // Two ways for a port to be busy, with a message for each: this one is reserved inside the
    // application, the next one is held by a listening socket as another program would hold it.
    ASSERT_TRUE(GetPortManager().Reserve(reserved));
    CQVSocket bound;
    const uint16_t taken = FreePort();
    ASSERT_TRUE(bound.Create(taken));
    ASSERT_TRUE(bound.Listen());
    for (const auto& [port, message] :
         {std::pair{std::string("0"), "Le port TCP doit être compris entre 1 et 65535."},
          {"", "Le numéro de port ne doit pas être vide."},
          {std::to_string(reserved), "Le port est déjà utilisé."},
          {std::to_string(taken), "Le numéro de port saisi est déjà utilisé par une autre application."}})
    {
        Type("port", port);
        Leave();
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(message));
        // None of the refused ports may turn the server on, although its box is ticked on the
        // page.
        EXPECT_FALSE(m_app.GetSettings().notificationActive);
    }
    GetPortManager().Release(reserved);
    // Typing stops at the digit that would pass 65535, so 65536 leaves 6553. The test types a full
    // port again before leaving.
    Type("port", "65536");
    EXPECT_EQ(Text("port"), "6553");
    Type("port", std::to_string(own));
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_TRUE(m_app.GetSettings().notificationActive);
    // Accepting the page reserves the port for the application, and turning the server off below
    // releases it while keeping its number in the settings.
    EXPECT_TRUE(GetPortManager().IsReserved(own));

    Select("Notifications TCP (réception)");
    Click("add");
    EXPECT_EQ(Selected(), "Nouvelle notification");
    Select("Notifications TCP (réception)");
    Click("active");
    Leave();
    EXPECT_FALSE(m_app.GetSettings().notificationActive);
    EXPECT_EQ(m_app.GetTCPNotifyServer().GetPort(), own);
    EXPECT_FALSE(GetPortManager().IsReserved(own));
}

// An address never given shows as an empty field, which the page accepts as it is and stores as the object had it.
TEST_F(LogicPages, AnUnsetAddressShowsEmptyAndStaysUnset)
{
    CQVTCPNotifyOut& tcp = *m_app.GetTCPNotifyClient().AddNew();
    tcp.SetName("Sirène");
    CQVHTTPNotifyOut& http = *m_app.GetHTTPNotifyClient().AddNew();
    http.SetName("Supervision");
    CQVFTPAlert& ftp = *m_app.GetFTPAlertList().AddNew();
    ftp.SetName("Archive");
    m_app.RefreshAll();
    // The values are taken from new objects instead of being written here. The assertions that
    // follow make sure that the TCP and FTP ones are not empty, so the page must really hide
    // something and put it back.
    const std::string tcpUnset = tcp.GetAddress();
    const std::string httpUnset = http.GetAddress();
    const std::string ftpUnset = ftp.GetAddress();
    ASSERT_FALSE(tcpUnset.empty());
    ASSERT_FALSE(ftpUnset.empty());
    Open();
    for (const std::string_view item : {"Sirène", "Supervision", "Archive"})
    {
        SCOPED_TRACE(item);
        Select(item);
        EXPECT_EQ(TextOf(*m_dialog, "address"), "");
        Leave();
        EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
        // Being on the other node proves that the page let go, beyond the absence of a message.
        EXPECT_EQ(Selected(), "Réseau");
    }
    EXPECT_EQ(tcp.GetAddress(), tcpUnset);
    EXPECT_EQ(http.GetAddress(), httpUnset);
    EXPECT_EQ(ftp.GetAddress(), ftpUnset);

    // A typed address must still replace the unset one.
    Select("Archive");
    Type("address", "192.0.2.9");
    Leave();
    EXPECT_EQ(ftp.GetAddress(), "192.0.2.9");
}

// Each page refuses what it must, keeps itself and its selection, and writes nothing.
TEST_F(LogicPages, ARefusedValueWritesNothing)
{
    CQVHTTPNotifyOut& http = *m_app.GetHTTPNotifyClient().AddNew();
    http.SetName("Supervision");
    http.SetAddress("127.0.0.1");
    http.SetPort(8080);
    http.SetRequest("/alarm");
    CQVFTPAlert& ftp = *m_app.GetFTPAlertList().AddNew();
    ftp.SetName("Archive");
    ftp.SetAddress("192.0.2.9");
    ftp.SetUser("camera");
    m_app.RefreshAll();
    // Joins the fields of both objects in one text, so that a change to any of them shows in a
    // single comparison.
    const auto snapshot = [&] {
        return http.GetName() + http.GetAddress() + std::to_string(http.GetPort()) + http.GetRequest() + http.GetUser() +
               ftp.GetName() + ftp.GetAddress() + ftp.GetUser() + ftp.GetPath();
    };
    const std::string stored = snapshot();
    Open();
    const struct
    {
        std::string_view item;
        std::string_view field;
        std::string_view valid;
        std::string_view message;
    } cases[] = {{"Supervision", "address", "127.0.0.1", "L'adresse ne doit pas être vide."},
                 {"Supervision", "port", "8080", "Le port ne doit pas être vide."},
                 {"Archive", "path", "/", "Le chemin ne doit pas être vide."},
                 {"Archive", "address", "192.0.2.9", "L'adresse ne doit pas être vide."}};
    for (const auto& [item, field, valid, message] : cases)
    {
        SCOPED_TRACE(message);
        const bool isFTP = item == "Archive";
        Select(item);
        // A second, valid change goes with the emptied field. Without it the snapshot could not
        // tell a page that checks everything first from one that stores each field as it goes.
        Type(isFTP ? "user" : "request", "changed");
        Type(field, "");
        Leave();
        EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(message));
        EXPECT_EQ(Selected(), item);
        EXPECT_EQ(snapshot(), stored);
        // Both fields get their first values back, so the page can be left and the snapshot must
        // still match after an accepted store.
        Type(field, valid);
        Type(isFTP ? "user" : "request", isFTP ? "camera" : "/alarm");
        Leave();
        EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
        EXPECT_EQ(snapshot(), stored);
    }

    Select("Supervision");
    Click("authentication");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("L'utilisateur ne doit pas être vide."));
    EXPECT_FALSE(http.GetAuthentication());
    Click("authentication");
    Select("Supervision");
    Choose(*m_dialog, "method", "POST");
    EXPECT_TRUE(Find(*m_dialog, "content").isEnabled());
    // The content type is an editable combo, so it is emptied through its text and not by choosing
    // an item.
    Find<QComboBox>(*m_dialog, "contentType").setEditText({});
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le type de contenu ne doit pas être vide."));
    // POST was chosen but refused with the empty content type, so the method is still GET until
    // the page is accepted.
    EXPECT_EQ(http.GetMethod(), CQVHTTPNotifyOut::Method::Get);
    Choose(*m_dialog, "contentType", "text/xml");
    Leave();
    EXPECT_EQ(http.GetMethod(), CQVHTTPNotifyOut::Method::Post);
    EXPECT_EQ(http.GetContentType(), "text/xml");
}

TEST_F(LogicPages, AnFTPAlertKeepsItsBuffersWithinTenSeconds)
{
    CQVFTPAlert& destination = *m_app.GetFTPAlertList().AddNew();
    destination.SetName("Archive");
    m_app.RefreshAll();
    Open();
    Select("Alertes FTP");
    Click("add");
    auto& alert = dynamic_cast<CQVPorteFTPALERT&>(*Automaton().GetGateList().GetAt(0));
    EXPECT_EQ(Text("preBuffer") + Text("postBuffer") + Text("rate"), "112 image(s) par seconde");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom du fichier ne doit pas être vide."));
    Type("fileName", "alerte");
    Choose(*m_dialog, "destination", "Archive");
    // The sum of the two durations may reach 10 seconds but not pass it: 5 + 6 is refused, 4 + 6
    // accepted. 4294967295 + 11 would wrap to 10 in 32 bits and look valid, so the sum has to be
    // checked without wrapping.
    const struct
    {
        std::string pre;
        std::string post;
        bool accepted;
    } cases[] = {{"5", "6", false}, {"4294967295", "11", false}, {"4", "6", true}};
    for (const auto& [pre, post, accepted] : cases)
    {
        SCOPED_TRACE(pre + "+" + post);
        Type("preBuffer", pre);
        Type("postBuffer", post);
        Leave();
        const std::vector<std::string> refusal{"La durée du pré/post-buffer ne peut pas excéder 10 secondes."};
        EXPECT_EQ(m_screen.TakeMessages(), accepted ? std::vector<std::string>{} : refusal);
        // Seconds on the page are milliseconds in the alert: 4 becomes 4000, and 1000 is the
        // untouched default.
        EXPECT_EQ(alert.GetCapture().preMs, accepted ? 4000 : 1000);
        // The destination was chosen before the first refusal, yet it stays an empty GUID until a
        // row is accepted.
        EXPECT_EQ(alert.GetFTP(), accepted ? destination.GetGUID() : CQVGUID());
    }

    // A rate that the page does not list shows as an empty choice, and leaving must keep the 7
    // instead of storing an offered rate.
    alert.GetCapture().fps = 7;
    Select("Alerte ftp : Nouvelle alerte FTP");
    EXPECT_EQ(Text("rate"), "");
    Leave();
    EXPECT_EQ(alert.GetCapture().fps, 7);
}

TEST_F(LogicPages, EachReceiverTypeOpensItsOwnPageAndTheRootAddsNothing)
{
    Open();
    Select("Télésurveilleur");
    auto& types = Find<QTreeWidget>(*m_dialog, "types");
    // The types sit under a root item, hence the recursive search. The assertion returns from the
    // lambda alone, not from the test.
    const auto clickType = [&](std::string_view label) {
        const auto items = types.findItems(ToQString(label), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(types.viewport(), Qt::LeftButton, {}, types.visualItemRect(items.front()).center());
    };
    Click("add");
    // The first click on "add" comes with no type picked, the second with the root picked, which
    // is a heading and not a type. Neither may create a receiver.
    clickType("Télésurveilleur");
    Click("add");
    EXPECT_TRUE(m_app.GetAlarmList().IsEmpty());
    EXPECT_THAT(m_screen.TakeMessages(), testing::Each("Choisissez d'abord le type de télésurveilleur dans la liste."));

    // Pairs each type with a field that its page must show, so that opening the page of another
    // protocol would be noticed.
    for (const auto& [label, field] :
         {std::pair{"AzurSoft - PFIG", "trid"}, {"SIA Standards - SIA", "account"}, {"SureView systems - IMMIX", "sNumber"}})
    {
        SCOPED_TRACE(label);
        Select("Télésurveilleur");
        clickType(label);
        Click("add");
        EXPECT_EQ(Selected(), "Nouveau télésurveilleur");
        EXPECT_EQ(TextOf(*m_dialog, "address"), "");
        EXPECT_TRUE(IsShown(field));
        const std::vector<std::string> labels = EnglishFieldLabels(*m_dialog);
        // The labels come back sorted, so two equal ones would be neighbours. The user could not
        // tell their fields apart.
        EXPECT_EQ(std::ranges::adjacent_find(labels), labels.end()) << testing::PrintToString(labels);
        EXPECT_THAT(labels, testing::Each(testing::Not(testing::HasSubstr(".:"))));
        Type("name", label);
        Type(field, "1234");
        // Each protocol refuses a place that cannot be reached.
        for (const auto& [address, port, refusal] : {std::tuple{"0.0.0.0", "1000", "Vous devez saisir une adresse IP."},
                                                     {"192.0.2.7", "0", "Vous devez saisir numéro de port."}})
        {
            Type("address", address);
            Type("port", port);
            Leave();
            EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(refusal));
        }
        // A place that can be reached lets the page go, which the next turn needs in order to
        // select the list again.
        Type("address", "192.0.2.7");
        Type("port", "1000");
        Leave();
        EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    }
    ASSERT_EQ(m_app.GetAlarmList().GetSize(), 3);
    // The receivers are in the order of the loop, so index 1 is the one made from the SIA row.
    EXPECT_EQ(m_app.GetAlarmList().GetAt(1)->GetType(), AlarmType::SIA);
}

TEST_F(LogicPages, ASIALinkChecksItsAccountAndKeepsWholeMinutes)
{
    CQVAlarm& link = *m_app.GetAlarmList().AddNew();
    link.SetAddress("192.0.2.7");
    link.SetPort(1000);
    link.SetType(AlarmType::SIA);
    link.SetName("Centrale");
    link.SetAccount("1234");
    link.SetKeepAlive(1);
    m_app.RefreshAll();
    Open();
    Select("Centrale");
    EXPECT_EQ(Text("supervision"), "1");
    // The accepted length runs from 3 to 16 characters, tried on both sides of each end: 2 and 17
    // are refused, 3 and 16 pass. The last row also uses letters, as the account is hexadecimal.
    for (const auto& [account, accepted] :
         {std::pair{"12", false}, {"12345678901234567", false}, {"123", true}, {"ABCDEF0123456789", true}})
    {
        SCOPED_TRACE(account);
        Type("account", account);
        Leave();
        const std::vector<std::string> refusal{"Le numéro de compte doit être compris entre 3 et 16 caractères hexadécimaux."};
        EXPECT_EQ(m_screen.TakeMessages(), accepted ? std::vector<std::string>{} : refusal);
        EXPECT_EQ(link.GetAccount(), accepted ? account : link.GetAccount());
        // An accepted account has moved the selection away, so the node is selected again for the
        // next row.
        Select("Centrale");
    }
    Click("tested");
    // Ticking the box proposes a period of 60, which is stored at the end with the rest of the
    // page.
    EXPECT_EQ(Text("cyclicPeriod"), "60");
    Choose(*m_dialog, "format", "ADM-CID");
    // The handler notes the codes as listed and picks the second row, so the expected code comes
    // from the dialog itself. It differs from a chooser that just returns its first row.
    std::vector<std::string> codes;
    OnNextDialog([&](QWidget& dialog) {
        auto& list = Find<QTreeWidget>(dialog, "codes");
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            codes.push_back(FromQString(list.topLevelItem(row)->text(0)));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(1)).center());
        test::Click(dialog, "ok");
    });
    Click("chooseCode");
    ASSERT_FALSE(codes.empty());
    // With the ADM-CID format chosen, the codes must be those of that format, three characters
    // each.
    EXPECT_TRUE(std::ranges::all_of(codes, [](const std::string& code) { return code.size() == 3; }));
    EXPECT_EQ(Text("cyclicCode"), codes[1]);
    // Closing the chooser without "ok" must leave the code picked before.
    OnNextDialog([](QWidget& dialog) { dialog.close(); });
    Click("chooseCode");
    EXPECT_EQ(Text("cyclicCode"), codes[1]);
    // 35792 minutes are 2147520000 milliseconds, just over the largest signed 32-bit number,
    // 2147483647; one minute less would be under it.
    Type("supervision", "35792");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("La durée saisie est trop grande."));
    Type("supervision", "");
    Leave();
    EXPECT_EQ(link.GetFormat(), SIAFormat::ContactID);
    EXPECT_EQ(link.GetCyclic(), 60);
    EXPECT_EQ(link.GetCyclicCode(), codes[1]);
    // An emptied supervision field is accepted and stored as 0.
    EXPECT_EQ(link.GetKeepAlive(), 0);
}

TEST_F(LogicPages, AReceivingCentreAlertTakesItsCodeFromTheChosenCentre)
{
    CQVAlarm& link = *m_app.GetAlarmList().AddNew();
    link.SetAddress("192.0.2.7");
    link.SetPort(1000);
    link.SetType(AlarmType::PFIG);
    link.SetName("Azur");
    m_app.RefreshAll();
    Open();
    Select("Alertes télésurveilleur");
    Click("add");
    auto& alert = dynamic_cast<CQVPorteTELEALERT&>(*Automaton().GetGateList().GetAt(0));
    std::vector<std::string> listed;
    // Clears the list on each run, so that what is compared belongs to the last chooser opened.
    // The size is checked before the click because an empty list has no first item.
    const auto takeFirst = [&](QWidget& dialog) {
        auto& list = Find<QTreeWidget>(dialog, "codes");
        listed.clear();
        for (int row = 0; row < list.topLevelItemCount(); ++row)
            listed.push_back(FromQString(list.topLevelItem(row)->text(0)) + " " + FromQString(list.topLevelItem(row)->text(1)));
        if (list.topLevelItemCount() > 0)
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(0)).center());
        test::Click(dialog, "ok");
    };
    // Without a centre there is no code to choose from, and the page says what to do rather than open an empty list.
    Click("chooseSetCode");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Choisissez d'abord un télésurveilleur."));
    Choose(*m_dialog, "link", "Azur");
    OnNextDialog(takeFirst);
    Click("chooseSetCode");
    // The chooser offers the codes of the linked centre's protocol; this one has a single code,
    // listed with its caption.
    EXPECT_THAT(listed, ElementsAre("ALARM Alarme"));
    Leave();
    // The code is stored without its caption, and the centre is kept by GUID rather than by name
    // or position.
    EXPECT_EQ(alert.GetAlarmEvent().GetSetCode(), "ALARM");
    EXPECT_EQ(alert.GetAlarm(), link.GetGUID());
}

TEST_F(LogicPages, AnAlarmNeedsAKeypadAndAtMostThirtyTwoDetectors)
{
    // One detector more than an alarm takes. Their common prefix lets the test find their rows
    // among the other points.
    for (int number = 0; number < 33; ++number)
        Automaton().GetVirtualInputList().AddNew()->SetName(Format("Détecteur %02d", number));
    m_app.RefreshAll();
    Open();
    Select("Alarmes");
    Click("add");
    auto& alarm = dynamic_cast<CQVPorteALARM&>(*Automaton().GetGateList().GetAt(0));
    EXPECT_EQ(Text("keypad"), "");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez sélectionner un clavier."));

    auto& keypad = Find<QComboBox>(*m_dialog, "keypad");
    // Takes whichever point is offered first, since the test needs a keypad but not a particular
    // one.
    Choose(*m_dialog, "keypad", FromQString(keypad.itemText(0)));
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous devez sélectionner au moins un détecteur."));

    auto& detectors = Find<QTreeWidget>(*m_dialog, "detectors");
    std::vector<int> virtualRows;
    for (int row = 0; row < detectors.topLevelItemCount(); ++row)
    {
        // The list also holds points that are not these virtual inputs, such as the device's, so
        // the rows are picked by name and their number is checked before they are ticked.
        if (FromQString(detectors.topLevelItem(row)->text(1)).find("Détecteur") != std::string::npos)
            virtualRows.push_back(row);
    }
    ASSERT_EQ(virtualRows.size(), 33u);
    for (const int row : virtualRows)
        detectors.topLevelItem(row)->setCheckState(0, Qt::Checked);
    Type("delay", "90");
    Choose(*m_dialog, "delayUnit", "s");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Vous pouvez sélectionner au plus 32 détecteurs."));
    // The refusal for too many detectors also holds back the valid keypad, so its input still has
    // the constant point it was created with.
    EXPECT_TRUE(IsConstantPoint(alarm.GetInput(CQVPorteALARM::kFirstKeypad)->GetLink())); // shown as none

    // Going from 33 to 32 is enough, so the limit itself is allowed.
    detectors.topLevelItem(virtualRows.back())->setCheckState(0, Qt::Unchecked);
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_NE(alarm.GetInput(CQVPorteALARM::kFirstKeypad)->GetLink(), nullptr);
    // Detector inputs follow each other from kFirstDetector, so the offset 31 is the thirty-second
    // and last one. A link there shows that none was dropped.
    EXPECT_NE(alarm.GetInput(CQVPorteALARM::kFirstDetector + 31)->GetLink(), nullptr);
    // One field sets both delays: 90 seconds are stored as 90000 milliseconds for the activation
    // and for the trigger.
    EXPECT_EQ(alarm.GetTimeActivation(), 90000u);
    EXPECT_EQ(alarm.GetTimeTrigger(), 90000u);
}

// Whether the column that shows `text` is wide enough for all of it, past the item's indentation and icon.
bool FitsItsColumn(const QTreeWidget& view, std::string_view text, int column)
{
    const auto found = view.findItems(ToQString(text), Qt::MatchExactly | Qt::MatchRecursive, column);
    // A missing item counts as not fitting, so a caller can poll this while the view is still
    // being filled.
    if (found.isEmpty())
        return false;
    int depth = 0;
    for (const QTreeWidgetItem* parent = found.front()->parent(); parent; parent = parent->parent())
        ++depth;
    // Only the first column is indented, by one step for each ancestor and one more for the item
    // itself: an item with two ancestors starts after three steps.
    const int indentation = column == 0 ? view.indentation() * (depth + 1) : 0;
    // Room for an icon is counted whether or not the item has one, so the check asks for a little
    // more rather than less.
    const int needed = indentation + view.iconSize().width() + view.fontMetrics().horizontalAdvance(ToQString(text));
    return view.columnWidth(column) >= needed;
}

TEST_F(LogicPages, LongNamesWidenTheirColumnsRatherThanBeingCut)
{
    CQVInputVirtual& contact = *Automaton().GetVirtualInputList().AddNew();
    contact.SetName("Contact d'ouverture de la porte arrière du hangar nord, côté quai de chargement");
    m_app.RefreshAll();
    Open();
    Select(contact.GetName());
    EXPECT_TRUE(FitsItsColumn(Tree(), contact.GetName(), 0));
    Select("Alarmes");
    Click("add");
    const auto& detectors = Find<QTreeWidget>(*m_dialog, "detectors");
    // The detectors' column gets its width after the page is shown, so the check is repeated while
    // events run.
    ASSERT_TRUE(RunUntil([&] { return FitsItsColumn(detectors, GetPointLabel(contact), 1); }));
    EXPECT_TRUE(FitsItsColumn(Tree(), "Alarme : Nouvelle alarme", 0));
}

TEST_F(LogicPages, TheAutomatonsRecordingRefusesARetentionBeyondAYear)
{
    Open();
    Select("Gestion d'événements");
    CQVAutomate& automaton = Automaton();
    // Changed behind the page, which is then left and selected again so that it reads the new
    // state.
    automaton.SetStored(false);
    Select("Réseau");
    Select("Gestion d'événements");
    EXPECT_FALSE(Find(*m_dialog, "global").isEnabled());
    Click("record");
    EXPECT_TRUE(automaton.IsStored());
    // Turning the recording on takes effect at once and starts with the global settings.
    EXPECT_TRUE(automaton.GetStoreSettings().useGlobal);
    Click("global");
    // Turning the global settings off does not empty the fields: the store's own retention starts
    // from the global one.
    EXPECT_EQ(automaton.GetStoreSettings().periodMinutes, m_app.GetSettings().retentionMinutes);
    // The rows build on each other. 48 hours are stored as 2880 minutes and shown as 2 days; the
    // two refusals must then bring back exactly that. 178956971 days would wrap to 480 minutes in
    // 32 bits and seem valid. 365 days are the limit itself, and 25 hours stay in hours since they
    // are no whole number of days.
    const struct
    {
        std::string count;
        std::string unit;
        uint32_t minutes;
        std::string shown;
        size_t messages;
    } cases[] = {{"48", "Heure(s)", 2880, "2Jour(s)", 0},
                 {"400", "Jour(s)", 2880, "2Jour(s)", 1},
                 {"178956971", "Jour(s)", 2880, "2Jour(s)", 1},
                 {"365", "Jour(s)", 525600, "365Jour(s)", 0},
                 {"25", "Heure(s)", 1500, "25Heure(s)", 0}};
    for (const auto& [count, unit, minutes, shown, messages] : cases)
    {
        SCOPED_TRACE(count + unit);
        // The unit precedes the number, so that the number is read in the unit of its row.
        Choose(*m_dialog, "retentionUnit", unit);
        Type("retention", count);
        Type("size", "3");
        Choose(*m_dialog, "sizeUnit", "Go");
        EXPECT_EQ(m_screen.TakeMessages().size(), messages);
        EXPECT_EQ(automaton.GetStoreSettings().periodMinutes, minutes);
        EXPECT_EQ(Text("retention") + Text("retentionUnit"), shown);
    }
    // The size is kept in megabytes: 3 Go are 3 times 1024. It was typed again in each row, also
    // after a refused retention.
    EXPECT_EQ(automaton.GetStoreSettings().sizeMegabytes, 3072u);
    Type("size", "99999999999");
    Choose(*m_dialog, "sizeUnit", "Go");
    // A size beyond 32 bits is held at the maximum, with no wrapping to a small one.
    EXPECT_EQ(automaton.GetStoreSettings().sizeMegabytes, std::numeric_limits<uint32_t>::max());
    Click("noLimit");
    // No limit is stored as zero minutes. Clearing the box cannot bring back the earlier period,
    // which that zero replaced, so it starts from one day, 1440 minutes.
    EXPECT_EQ(automaton.GetStoreSettings().periodMinutes, 0u);
    EXPECT_EQ(Text("retention"), "Infini");
    Click("noLimit");
    EXPECT_EQ(automaton.GetStoreSettings().periodMinutes, 1440u);
}

TEST_F(LogicPages, ATillTakesAPortOnlyWhenItsModeChangesToTCP)
{
    Open();
    Select("Caisses");
    Click("add");
    CQVTicketCaisse& till = *m_app.GetTicketCaisseList().GetAt(0);
    // A new till is in TCP mode with no port yet, so its page cannot be left before a port or the
    // serial mode is chosen.
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le numéro de port doit être compris entre 1 et 65535."));
    Type("name", "");
    Click("serial");
    EXPECT_FALSE(Find(*m_dialog, "port").isEnabled());
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide."));
    // The click on "serial" changed the page, which disabled the port, but the refused name kept
    // the mode from being stored.
    EXPECT_EQ(till.GetMode(), TillMode::TCP);
    EXPECT_EQ(till.GetName(), "Nouvelle caisse");

    // Coming back from serial to TCP picks a free port and gives it to the till at once, before
    // the page is accepted. The name is still empty here.
    Click("tcp");
    const uint16_t picked = till.GetTCPPort();
    EXPECT_GE(picked, CQVPropPageTicket::kFirstFreePort);
    // A second click on the mode already chosen must not take another port, or the number given to
    // the till's installer would change under him.
    Click("tcp");
    EXPECT_EQ(till.GetTCPPort(), picked);
    EXPECT_EQ(Text("port"), std::to_string(picked));

    Type("name", "Caisse 1");
    Choose(*m_dialog, "protocol", "Magic");
    // Counts the recording nodes of the whole tree, as other objects have theirs too; the test
    // then looks for exactly one less.
    const auto recordNodes = [&] {
        return Tree().findItems(ToQString("Enregistrement"), Qt::MatchExactly | Qt::MatchRecursive).size();
    };
    ASSERT_TRUE(till.IsStored());
    const auto before = recordNodes();
    // Clicking the box stores the whole page, not just the recording: the name, the protocol and
    // the port's reservation are checked below with no Leave() in between.
    Click("record");
    ASSERT_TRUE(RunUntil([&] { return recordNodes() == before - 1; }));
    EXPECT_FALSE(till.IsStored());
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_TRUE(GetPortManager().IsReserved(picked));
    EXPECT_EQ(till.GetName(), "Caisse 1");
    EXPECT_EQ(till.GetProtocol(), TillProtocol::Magic);
    EXPECT_EQ(Text("name"), "Caisse 1");

    m_screen.answers = {true};
    Click("delete");
    EXPECT_TRUE(m_app.GetTicketCaisseList().IsEmpty());
    // Deleting the till has to give its port back, or nothing else in the application could use
    // that number.
    EXPECT_FALSE(GetPortManager().IsReserved(picked));
}

TEST_F(LogicPages, ATillPageOffersEveryFormatAndNamesItsSerialDevice)
{
    CQVTicketCaisse& till = *m_app.GetTicketCaisseList().AddNew();
    till.SetName("Officine");
    till.SetMode(TillMode::Serial);
    till.SetPortName("COM2");
    till.SetProtocol(TillProtocol::Pharmagest);
    m_app.RefreshAll();
    Open();
    Select("Officine");
    EXPECT_THAT(Items("protocol"), ElementsAre("ANSI", "Magic", "Strator", "Tactic4$h", "Pharmagest"));
    EXPECT_EQ(Text("protocol"), "Pharmagest");
    // The stored name counts serial ports from 1 and Linux counts them from 0, so COM2 is ttyS1.
    EXPECT_EQ(Text("serialDevice"), "/dev/ttyS1");
    CheckShots(*m_dialog, "till-serial");
    SetLanguage("FR");
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    EXPECT_EQ(till.GetProtocol(), TillProtocol::Pharmagest);

    Select("Officine");
    Click("tcp");
    // The device name belongs to the serial mode. It is blank in TCP mode and comes back with the
    // stored port name when serial is chosen again.
    EXPECT_EQ(Text("serialDevice"), "");
    Click("serial");
    EXPECT_EQ(Text("serialDevice"), "/dev/ttyS1");
}

// Unlinked, a device's connection point reads as the device runs, so that a gate built on it fires; the point then acts on
// nothing.
TEST_F(LogicPages, AGateOnADeviceConnectionFollowsTheDevice)
{
    CQVPeriphBasic& camera = AddCamera("Cour");
    m_app.RefreshAll();
    Open();
    AddGate("Suiveur");
    Choose(*m_dialog, "input1", GetPointLabel(camera.GetConnectPoint()));
    ASSERT_TRUE(MakeOutput("Témoin"));
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    const CQVOutputVirtual& lamp = *Automaton().GetVirtualOutputs().GetAt(0);
    // The dialog is gone before the server starts; the objects it made stay in the application, so
    // the reference to the lamp still holds.
    m_dialog.reset();

    m_app.GetTCPNotifyServer().SetPort(FreePort());
    ASSERT_TRUE(m_app.StartServer().Succeeded());
    // The lamp has no value until the automaton has run, so its value counts only once it is
    // defined. Otherwise an early reading could pass for the expected 0.
    const auto lampShows = [&](int32_t value) {
        return RunUntil([&] { return !lamp.IsUndefined() && lamp.GetValue() == value; });
    };
    EXPECT_TRUE(lampShows(1));
    // Stopping the device and starting it again checks that the gate follows changes, beyond the
    // state found at the start.
    camera.StopDevice();
    EXPECT_TRUE(lampShows(0));
    EXPECT_FALSE(camera.IsStarted());
    camera.StartDevice();
    EXPECT_TRUE(lampShows(1));
}

TEST_F(LogicPages, TheSIPBoxesAddAndRemoveTheCallsAudioNodes)
{
    CQVPeriphBasic& camera = AddCamera("Porte");
    CQVSIPBasic& call = *camera.GetSIPList().Add(std::make_unique<CQVSIPLinkcom>());
    call.SetDevice(&camera);
    call.SetName("Interphone");
    m_app.RefreshAll();
    Open();
    Select("Interphone");
    EXPECT_EQ(Text("port"), "5060");
    // A missing node gives -1, so a moment when the tree is being rebuilt cannot be taken for a
    // call without audio nodes.
    const auto childCount = [&] {
        const auto items = Tree().findItems(ToQString("Interphone"), Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? -1 : items.front()->childCount();
    };
    EXPECT_EQ(childCount(), 0);
    // The click makes the object at once and the tree follows later, with the same node still
    // selected. The test therefore waits for the child count before it looks at the call.
    Click("audioIn");
    ASSERT_TRUE(RunUntil([&] { return childCount() == 1; }));
    EXPECT_NE(call.GetAudioIn(), nullptr);
    EXPECT_EQ(Selected(), "Interphone");
    EXPECT_TRUE(Tree().currentItem()->isExpanded()); // the new node is in sight
    Click("audioOut");
    ASSERT_TRUE(RunUntil([&] { return childCount() == 2; }));
    EXPECT_NE(call.GetSpeaker(), nullptr);

    // A deletion is asked first: the object goes with its settings and its recording's.
    const CQVAudioBasic* microphone = call.GetAudioIn();
    // No answer is queued, so the question is declined: the box must be ticked again and the
    // microphone must be the very same object, not a new one.
    Click("audioIn");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(testing::StartsWith("Êtes-vous sûr de vouloir supprimer '")));
    EXPECT_TRUE(Find<QCheckBox>(*m_dialog, "audioIn").isChecked());
    EXPECT_EQ(call.GetAudioIn(), microphone);

    // The deletion is confirmed this time, but the page cannot be stored with an empty port. The
    // refusal cancels the deletion, and the page returns to the stored port 5060.
    Type("port", "");
    m_screen.answers = {true};
    Click("audioIn");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre(testing::StartsWith("Êtes-vous sûr"), "Vous devez saisir numéro de port."));
    ASSERT_TRUE(RunUntil([&] { return Text("port") == "5060"; }));
    EXPECT_NE(call.GetAudioIn(), nullptr);
    // The queued answer was used up by the attempt above, so another one is needed.
    m_screen.answers = {true};
    Click("audioIn");
    ASSERT_TRUE(RunUntil([&] { return childCount() == 1; }));
    EXPECT_EQ(call.GetAudioIn(), nullptr);
    Type("port", "5070");
    EXPECT_THAT(FindUntranslatedTexts(*m_dialog), IsEmpty());
    Screenshot(*m_dialog, "sip-fr");
    Leave();
    EXPECT_EQ(call.GetPort(), 5070);
}

// A received notification, through gates made on the pages, ends in one HTTP request and one sent notification.
TEST_F(LogicPages, AReceivedNotificationReachesTheListenersThroughAnAndGate)
{
    const TcpListener web;
    const TcpListener supervisor;
    const uint16_t serverPort = FreePort();
    Open();
    // The new item's page is the current one after "add", so the name and the fields typed next go
    // to it. The following call leaves that page and so stores it.
    const auto addNamed = [&](std::string_view list, std::string_view name) {
        Select(list);
        Click("add");
        Type("name", name);
    };
    Select("Notifications TCP (réception)");
    Click("active");
    Type("port", std::to_string(serverPort));
    addNamed("Notifications TCP (réception)", "Badge");
    Type("message", "OPEN");
    addNamed("Notifications HTTP (envoi)", "Web");
    Type("address", "127.0.0.1");
    Type("port", std::to_string(web.Port()));
    Type("request", "/door?state=open");
    addNamed("Notifications TCP (envoi)", "Superviseur");
    Type("address", "127.0.0.1");
    Type("port", std::to_string(supervisor.Port()));
    Find<QPlainTextEdit>(*m_dialog, "message").setPlainText(QStringLiteral("DOOR OPEN"));
    Leave();
    ASSERT_THAT(m_screen.TakeMessages(), IsEmpty());

    // Matches a point by its own name or by its owner's, since a notification's name may be found
    // on either. An empty text means that there is no such point yet, which the wait below relies
    // on.
    const auto pointNamed = [&](std::string_view name) {
        const CQVIOBasic* point = m_app.GetAllIOPoints().FindIf(
            [&](const CQVIOBasic& io) { return io.GetName() == name || io.GetOwnerName() == name; });
        return point ? GetPointLabel(*point) : std::string();
    };
    CQVPorteBasic& both = AddGate("Et");
    Choose(*m_dialog, "input1", pointNamed("Badge"));
    OnNextDialog([](QWidget& dialog) {
        test::Type(dialog, "name", "Porte ouverte");
        test::Click(dialog, "ok");
    });
    Click("output1New");
    ASSERT_TRUE(RunUntil([&] { return !pointNamed("Porte ouverte").empty(); }));
    // One follower for each listener, because an output point holds a single link and the shared
    // virtual output feeds both gates.
    for (const std::string_view target : {"Web", "Superviseur"})
    {
        AddGate("Suiveur");
        Choose(*m_dialog, "input1", pointNamed("Porte ouverte"));
        Choose(*m_dialog, "output1", pointNamed(target));
        Leave();
    }
    ASSERT_THAT(m_screen.TakeMessages(), IsEmpty());
    // The second input was left alone and holds a constant point. A new "Et" has logic 1 there, so
    // the one real input is enough to decide the gate.
    EXPECT_TRUE(IsConstantPoint(both.GetInput(1)->GetLink()));
    m_screen.answers = {true};
    Click("close");

    ASSERT_TRUE(m_app.StartServer().Succeeded());
    const TcpPeer badge = TcpPeer::ConnectTo(serverPort);
    // The line holds more than the configured message, so finding "OPEN" inside it has to be
    // enough.
    ASSERT_TRUE(badge.Send("id=7 OPEN\r\n"));
    const TcpPeer request = web.Accept();
    EXPECT_THAT(request.ReceiveHeader(), testing::StartsWith("GET /door?state=open HTTP/1."));
    // Answers the request so that the client has a complete exchange; the zero length tells it
    // that no body follows.
    request.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    const TcpPeer notification = supervisor.Accept();
    EXPECT_EQ(notification.ReceiveUntil("OPEN"), "DOOR OPEN");
}

// The code picked in the chooser goes out in a frame that a receiving centre can check.
TEST_F(LogicPages, AReceivingCentreAlertMadeOnThePagesSendsACheckedSIAFrame)
{
    const TcpListener centre;
    CQVInputVirtual& button = AddButton();
    m_app.RefreshAll();
    Open();
    Select("Télésurveilleur");
    auto& types = Find<QTreeWidget>(*m_dialog, "types");
    const auto sia = types.findItems(ToQString("SIA Standards - SIA"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(sia.size(), 1);
    QTest::mouseClick(types.viewport(), Qt::LeftButton, {}, types.visualItemRect(sia.front()).center());
    Click("add");
    Type("name", "Centrale");
    Type("address", "127.0.0.1");
    Type("port", std::to_string(centre.Port()));
    Type("account", "7C9");

    Select("Alertes télésurveilleur");
    Click("add");
    Choose(*m_dialog, "event", GetPointLabel(button));
    Choose(*m_dialog, "link", "Centrale");
    std::string picked;
    // Registered before the click on "chooseSetCode". It takes the second code, so that a chooser
    // which falls back on its first row would be noticed, and keeps it to look for it in the
    // frame.
    OnNextDialog([&](QWidget& dialog) {
        auto& list = Find<QTreeWidget>(dialog, "codes");
        ASSERT_GT(list.topLevelItemCount(), 1);
        picked = FromQString(list.topLevelItem(1)->text(0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(1)).center());
        test::Click(dialog, "ok");
    });
    Click("chooseSetCode");
    EXPECT_EQ(Text("setCode"), picked);
    Type("zone", "12");
    m_screen.answers = {true};
    Click("close");
    ASSERT_THAT(m_screen.TakeMessages(), ElementsAre(testing::HasSubstr("n'a aucun droit associé")));

    ASSERT_TRUE(m_app.StartServer().Succeeded());
    // A virtual input is undefined until somebody writes it, and an alert needs a 0 before the 1.
    button.SetRawValue(0);
    // Waits until the 0 has been taken in, since a 1 written too early could replace it and the
    // alert would see no change.
    ASSERT_TRUE(RunUntil([&] { return !button.IsUndefined(); }));
    {
        const auto lock = Automaton().Lock();
        button.SetRawValue(1);
    }
    const TcpPeer link = centre.Accept();
    const std::string frame = link.ReceiveUntil("\r");
    ASSERT_GT(frame.size(), 10u);
    // The frame is a line feed, four characters of CRC, four of length, the body, then a carriage
    // return. Nine characters stand before the body and one after it, so a frame of 50 has a body
    // of 40. The size is asserted first because substr needs at least the nine.
    const std::string body = frame.substr(9, frame.size() - 10);
    EXPECT_EQ(frame.substr(1, 4), Format("%04X", ComputeCRC16(AsBytes(body))));
    // The length is in hexadecimal and counts the body alone, as does the CRC: a body of 40 gives
    // 0028.
    EXPECT_EQ(frame.substr(5, 4), Format("%04X", static_cast<unsigned>(body.size())));
    EXPECT_THAT(body, testing::HasSubstr("\"SIA-DCS\""));
    // The account typed on the receiver's page, the picked code and the zone typed on the alert's
    // page meet in one text, so a value lost on either page shows here.
    EXPECT_THAT(body, testing::HasSubstr("#7C9|N" + picked + "12]"));
    // Acknowledges the event so that the sender is not left waiting for its answer.
    link.Send("\n\"ACK\"\r");
}

// The pictures around the event of a real camera reach a real FTP server as one AVI.
TEST_F(LogicPages, AnFTPAlertMadeOnThePagesUploadsAnAVI)
{
    const RtspCamera source;
    const uint16_t ftpPort = FreePort();
    TempDir root;
    Child ftp(PythonPeer("ftp_server.py", {std::to_string(ftpPort), root.Path()}));
    // The server is another process and needs time to open its port. Without this wait the upload
    // could come before it listens, and on failure its own errors are shown.
    ASSERT_TRUE(WaitForListener(ftpPort)) << ftp.Errors();
    CQVPeriphBasic& camera = AddPlayingCamera(source);
    CQVInputVirtual& button = AddButton();
    m_app.RefreshAll();
    Open();

    Select("Client FTP");
    Click("add");
    Type("address", "127.0.0.1");
    Type("port", std::to_string(ftpPort));
    Type("user", "camera");
    // The password has an at sign and a space, which would upset an address or a command built
    // without care for them.
    Type("password", "p@ss word");
    Select("Alertes FTP");
    Click("add");
    Choose(*m_dialog, "event", GetPointLabel(button));
    Choose(*m_dialog, "camera", "Cour");
    Choose(*m_dialog, "destination", "Nouveau client FTP");
    Type("fileName", "alerte");
    m_screen.answers = {true};
    Click("close");
    // Empties the queue: the wording of the questions at closing is checked in other tests.
    m_screen.TakeMessages();

    ASSERT_TRUE(m_app.StartServer().Succeeded());
    // The event waits for a connected camera, since the AVI is to be made of its pictures.
    ASSERT_TRUE(RunUntil([&] { return camera.GetVideoList(0)->GetHead()->IsConnected(); }));
    {
        const auto lock = Automaton().Lock();
        button.SetRawValue(1);
    }
    std::string avi;
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path()))
        {
            // An upload creates its file before the data arrive, so an empty file does not count
            // yet. The search is recursive because the place inside the root is not what is
            // tested.
            if (entry.path().extension() == ".avi" && entry.file_size() > 0)
                avi = entry.path();
        }
        return !avi.empty();
    }));
    // Needs the ffprobe program on the machine. It prints one line for each stream, so the
    // expected text means a single MJPEG stream.
    const RunResult probe = RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", avi});
    EXPECT_EQ(probe.exitCode, 0) << probe.errors;
    EXPECT_EQ(probe.output, "mjpeg\n");
}

TEST_F(LogicPages, WhatThePagesMadeIsThereAfterARestart)
{
    CQVInputVirtual& button = AddButton();
    AddGuard();
    m_app.RefreshAll();
    Open();
    AddGate("Suiveur");
    Choose(*m_dialog, "input1", GetPointLabel(button));
    ASSERT_TRUE(MakeOutput("Sirène"));
    Select("Alertes email/sms");
    Click("add");
    Choose(*m_dialog, "event", GetPointLabel(*Automaton().GetVirtualOutputs().GetAt(0)));
    auto& recipients = Find<QTreeWidget>(*m_dialog, "recipients");
    QTest::mouseClick(recipients.viewport(), Qt::LeftButton, {}, recipients.visualItemRect(recipients.topLevelItem(0)).center());
    Click("sendMail");
    Leave();
    ASSERT_THAT(m_screen.TakeMessages(), IsEmpty());
    // The dialog works on the application's objects, so it goes before the application is stopped.
    m_dialog.reset();
    ASSERT_TRUE(m_app.SaveConfig());
    m_app.Stop();

    ASSERT_TRUE(m_app.Start({}));
    // Everything is fetched again after the restart. References taken before it, such as button,
    // belong to the stopped configuration and are not used below.
    CQVAutomate& automaton = m_app.GetAutomate();
    ASSERT_EQ(automaton.GetGateList().GetSize(), 2);
    const CQVPorteBasic& follower = *automaton.GetGateList().GetAt(0);
    auto& alert = dynamic_cast<CQVPorteMAILALERT&>(*automaton.GetGateList().GetAt(1));
    ASSERT_EQ(automaton.GetVirtualOutputs().GetSize(), 1);
    const CQVOutputVirtual& siren = *automaton.GetVirtualOutputs().GetAt(0);
    EXPECT_EQ(siren.GetName(), "Sirène");
    EXPECT_EQ(siren.GetLink(), follower.GetOutput(0));
    EXPECT_EQ(follower.GetInput(0)->GetLink(), automaton.GetVirtualInputList().GetAt(0));
    EXPECT_EQ(alert.GetInput(0)->GetLink(), &siren);
    ASSERT_EQ(alert.GetContactList().size(), 1u);
    EXPECT_TRUE(alert.GetContactList().front().sendMail);
    // The recipient must point to the contact object of the new list, so the saved reference has
    // been resolved and not just copied.
    EXPECT_EQ(alert.GetContactList().front().contact, m_app.GetContactList().GetAt(0));
}

// Visiting a page and leaving it untouched stores what it showed; that must be what was there.
TEST_F(LogicPages, PagesLeftUntouchedChangeNothing)
{
    CQVAutomate& automaton = Automaton();
    CQVInputVirtual& button = *automaton.GetVirtualInputList().AddNew();
    button.SetName("Bouton");
    automaton.GetVirtualOutputs().AddNew()->SetName("Relais");
    CQVCalendar& calendar = *m_app.GetCalendarList().AddNew();
    calendar.SetName("Bureaux");
    calendar.AddRange({.start = 3600, .duration = 7199, .value = 1});
    CQVContact& contact = *m_app.GetContactList().AddNew();
    contact.SetName("Martin");
    contact.SetDescription("Gardien\r\nNuit");
    CQVAlarm& centre = *m_app.GetAlarmList().AddNew();
    centre.SetAddress("192.0.2.7");
    centre.SetPort(1000);
    centre.SetType(AlarmType::SIA);
    centre.SetName("Centrale");
    centre.SetAccount("7C9");
    centre.SetFormat(static_cast<SIAFormat>(5));
    CQVTicketCaisse& till = *m_app.GetTicketCaisseList().AddNew();
    till.SetName("Caisse");
    till.SetTCPPort(FreePort());
    till.SetProtocol(TillProtocol::Pharmagest);
    auto& ftp = *m_app.GetFTPAlertList().AddNew();
    ftp.SetName("Archive");
    m_app.GetHTTPNotifyClient().AddNew()->SetName("Web");
    m_app.GetTCPNotifyClient().AddNew()->SetName("Superviseur");
    m_app.GetTCPNotifyServer().AddNew()->SetName("Badge");
    // A provider that the messaging page does not offer, which a careless store would replace. The
    // rate of 7 set below on the FTP alert plays the same part.
    FindModule<CQVSMS>("CQVSMS")->SetProvider(1);
    // One gate for each kind of page. The alarm needs a keypad and a detector, since its page
    // refuses to be left without them.
    for (const std::string_view type : {"OUI", "TEMPOCALENDRIER", "MAILALERT", "FTPALERT", "TELEALERT", "ALARM"})
    {
        CQVPorteBasic& gate = *automaton.AddGate(CQVAutomate::CreateGate(type));
        gate.SetName(std::string(type));
        gate.SetInputLink(type == "ALARM" ? CQVPorteALARM::kFirstKeypad : 0, &button);
        if (type == "ALARM")
            gate.SetInputLink(CQVPorteALARM::kFirstDetector, &button);
    }
    // Index 3 is FTPALERT in the list above. Its page refuses an empty file name, so one is set
    // here.
    dynamic_cast<CQVPorteFTPALERT&>(*automaton.GetGateList().GetAt(3)).GetCapture().filePattern = "alerte";
    dynamic_cast<CQVPorteFTPALERT&>(*automaton.GetGateList().GetAt(3)).GetCapture().fps = 7;
    m_app.RefreshAll();
    // Saved once before the visit, so that both dumps come from a file written by the same code
    // from the same objects.
    ASSERT_TRUE(m_app.SaveConfig());
    const std::string before = DumpConfig();
    ASSERT_FALSE(before.empty());

    Open();
    std::vector<std::string> labels;
    // A std::function, because a lambda has no name of its own by which to call itself for the
    // children.
    std::function<void(QTreeWidgetItem&)> collect = [&](QTreeWidgetItem& item) {
        labels.push_back(FromQString(item.text(0)));
        for (int child = 0; child < item.childCount(); ++child)
            collect(*item.child(child));
    };
    const auto advanced = Tree().findItems(ToQString("Avancé"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(advanced.size(), 1);
    Tree().expandAll();
    collect(*advanced.front());
    // The labels were copied beforehand, so the loop does not depend on tree items while pages are
    // stored and nodes may be renewed.
    for (const std::string& label : labels)
    {
        SCOPED_TRACE(label);
        Select(label);
        Leave();
        EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
    }
    m_dialog.reset();
    ASSERT_TRUE(m_app.SaveConfig());
    EXPECT_EQ(DumpConfig(), before);
    EXPECT_EQ(contact.GetName(), "Martin");
    EXPECT_EQ(contact.GetDescription(), "Gardien\r\nNuit");
}

// What a page pointed to may go: the pages that show it again look it up anew.
TEST_F(LogicPages, DeletingLinkedObjectsLeavesThePagesSound)
{
    CQVCalendar& calendar = *m_app.GetCalendarList().AddNew();
    calendar.SetName("Bureaux");
    AddGuard();
    m_app.RefreshAll();
    Open();
    auto& timed = dynamic_cast<CQVPorteTEMPOCALENDRIER&>(AddGate("Temporisation"));
    Choose(*m_dialog, "calendar", "Bureaux");
    CQVPorteBasic& follower = AddGate("Suiveur");
    // Accepts the proposed name as it stands, which is why the wait looks for "Nouvelle sortie
    // virtuelle".
    OnNextDialog([](QWidget& dialog) { test::Click(dialog, "ok"); });
    Click("output1New");
    ASSERT_TRUE(RunUntil([&] {
        return !Tree().findItems(ToQString("Nouvelle sortie virtuelle"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    }));
    const CQVOutputVirtual& output = *Automaton().GetVirtualOutputs().GetAt(0);
    ASSERT_EQ(output.GetLink(), follower.GetOutput(0));
    Select("Alertes email/sms");
    Click("add");
    auto& recipients = Find<QTreeWidget>(*m_dialog, "recipients");
    QTest::mouseClick(recipients.viewport(), Qt::LeftButton, {}, recipients.visualItemRect(recipients.topLevelItem(0)).center());
    Click("sendMail");

    // One confirmation for each of the three deletions that follow: the calendar, the contact and
    // the gate.
    m_screen.answers = {true, true, true};
    for (const std::string_view node : {"Bureaux", "Martin", "Suiveur : Nouvelle porte"})
    {
        SCOPED_TRACE(node);
        Select(node);
        Click("delete");
    }
    EXPECT_THAT(m_screen.TakeMessages(), testing::SizeIs(3));
    // Deleting the gate must clear the link held by the output, which would otherwise point to an
    // output that is gone.
    EXPECT_EQ(output.GetLink(), nullptr);
    Select("Temporisation : Nouvelle porte");
    // The timer's page was left while "Bureaux" still existed. Shown again, it has to fall back to
    // "none" and then store that.
    EXPECT_EQ(Text("calendar"), "-------");
    Leave();
    EXPECT_EQ(timed.GetInput(CQVPorteTEMPOCALENDRIER::kCalendar)->GetLink(), nullptr);
    Select("Alerte email/sms : Nouvelle alerte email/sms");
    // The guard was the one contact, so the recipients' list is empty now that the page has been
    // filled again.
    EXPECT_EQ(recipients.topLevelItemCount(), 0);
    Leave();
    EXPECT_THAT(m_screen.TakeMessages(), IsEmpty());
}

// Every page and both dialogs, in French and in English.
TEST_F(LogicPages, EveryPageIsTranslated)
{
    m_app.GetCalendarList().AddNew()->SetName("Bureaux");
    CQVContact& contact = *m_app.GetContactList().AddNew();
    contact.SetName("Martin");
    Automaton().GetVirtualInputList().AddNew()->SetName("Bouton");
    Automaton().GetVirtualOutputs().AddNew()->SetName("Relais");
    m_app.GetTCPNotifyServer().AddNew()->SetName("Badge");
    m_app.GetTCPNotifyClient().AddNew()->SetName("Superviseur");
    m_app.GetHTTPNotifyClient().AddNew()->SetName("Supervision");
    m_app.GetFTPAlertList().AddNew()->SetName("Archive");
    // One receiver for each protocol, since each has a page with its own fields. The account and
    // the number are set on all three whether their page shows them or not.
    for (const auto& [type, name] :
         {std::pair{AlarmType::PFIG, "Azur"}, {AlarmType::SIA, "Centrale"}, {AlarmType::IMMIX, "Immix"}})
    {
        CQVAlarm& link = *m_app.GetAlarmList().AddNew();
        link.SetAddress("192.0.2.7");
        link.SetPort(1000);
        link.SetType(type);
        link.SetName(name);
        link.SetAccount("1234");
        link.SetSNumber("S1");
    }
    m_app.RefreshAll();
    Open();
    // Looks for untranslated texts, then takes the page in both languages. It ends in French
    // because the next node is selected by its French label.
    const auto check = [&](const std::string& name) {
        EXPECT_THAT(FindUntranslatedTexts(*m_dialog), IsEmpty()) << name;
        Screenshot(*m_dialog, name + "-fr");
        SetLanguage("EN");
        Screenshot(*m_dialog, name + "-en");
        SetLanguage("FR");
    };
    for (const auto& [label, name] : {std::pair{"Bureaux", "calendar"},
                                      {"Martin", "contact"},
                                      {"Bouton", "vinput"},
                                      {"Relais", "voutput"},
                                      {"Portes logiques", "gates"},
                                      {"Badge", "tcp-in"},
                                      {"Superviseur", "tcp-out"},
                                      {"Messagerie", "communication"},
                                      {"Notifications TCP (réception)", "tcp-server"},
                                      {"Supervision", "http"},
                                      {"Archive", "ftp-destination"},
                                      {"Télésurveilleur", "receivers"},
                                      {"Azur", "pfig"},
                                      {"Centrale", "sia"},
                                      {"Immix", "immix"}})
    {
        Select(label);
        check(name);
    }
    Select("Alertes email/sms");
    Click("add");
    check("mail-alert");
    Select("Alertes FTP");
    Click("add");
    check("ftp-alert");
    // Without a file name this page refuses to be left, and the next node could not be selected.
    Type("fileName", "alerte");
    Select("Alertes télésurveilleur");
    Click("add");
    check("receiver-alert");

    OnNextDialog([&](QWidget& dialog) {
        EXPECT_THAT(FindUntranslatedTexts(dialog), IsEmpty());
        Screenshot(dialog, "event-chooser-fr");
        SetLanguage("EN");
        Screenshot(dialog, "event-chooser-en");
        SetLanguage("FR");
        dialog.close();
    });
    // A centre has to be chosen first: without one the button gives a message and opens no dialog,
    // and the handler above would stay unused.
    Choose(*m_dialog, "link", "Centrale");
    Click("chooseSetCode");
    AddGate("Démultiplexeur");
    check("gate");
    AddGate("Temporisation");
    check("timer");
    OnNextDialog([](QWidget& dialog) {
        EXPECT_THAT(FindUntranslatedTexts(dialog), IsEmpty());
        Screenshot(dialog, "new-output-fr");
        SetLanguage("EN");
        Screenshot(dialog, "new-output-en");
        SetLanguage("FR");
        dialog.close();
    });
    Click("outputNew");
    Select("Gestion d'événements");
    check("automaton");
    Select("Caisses");
    Click("add");
    check("till");
    // A new till has no TCP port, so its page would not let go; in serial mode it can be left for
    // the last page.
    Click("serial");
    Select("Alarmes");
    // The alarm comes last because its page cannot be left until a keypad is chosen.
    Click("add");
    check("alarm");
}

} // namespace
