/*
 * Drives the live pages for motion, sound, microphone and loudspeaker of one camera, and checks
 * the graphs, the status texts and the settings written to its streams. OpenOnCamera builds the
 * camera and opens the dialog; OpenDetection then goes to the detection node below a stream. The
 * port decides the kind of test: that of an RtspCamera gives picture and sound, while a free port
 * gives a camera that refuses connections. Results that depend on the stream are awaited with
 * RunUntil, and several tests end by checking that nothing runs once the dialog is closed.
 */
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "DialogFixture.h"
#include "Pages/Audio/SoundViews.h"
#include "Pages/Detection/LevelPanel.h"
#include "Pages/Detection/MaskEditor.h"
#include "Periphs/Audio/QVSIPCall.h"
#include "Periphs/Videos/QVVideoRTSP.h"
#include "Toolkit/QVControls.h"
#include "platform/Clock.h"
#include "support/RtspCamera.h"

#include <QSlider>

using namespace test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// An RTSP camera that has a microphone and a loudspeaker without being asked over the network for
// what it can do.
class CameraWithSound final : public CQVPeriphHTTPRTSP
{
public:
    CameraWithSound()
    {
        // Both directions get the same abilities, so a test can change one and see that the other
        // stays.
        for (TAudioCaps* caps : {&GetDescriptor().audioIn, &GetDescriptor().audioOut})
        {
            caps->channelCount = 1;
            FindAudioCodecCaps(*caps, kCodecG711Mu) = {true, {8000}, {64000}};
            // Two sample rates and three bit rates, so that a choice in one list of the settings
            // dialog can affect the next.
            FindAudioCodecCaps(*caps, kCodecG726) = {true, {8000, 11025}, {16000, 32000, 24000}};
        }
        GetAudioInSettings() = GetAudioOutSettings() = {std::string(kCodecG711Mu), 8000, 64000, 1};
    }

    // Does nothing, so the abilities filled in by the constructor stay as they are.
    void BuildDescriptor(bool) override {}
    CQVAudioBasic* CreateAudio() override { return Attach(std::make_unique<CQVAudioGeneric>()); }
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override { return Attach(std::make_unique<CQVAudioSpeakerBasic>()); }
};

// Compares the widget's picture with an all-black copy. The copy shares its pixels until fill
// detaches it, so the original isn't painted over.
bool IsBlack(QWidget& widget)
{
    const QImage picture = widget.grab().toImage();
    QImage black = picture;
    black.fill(Qt::black);
    return picture == black;
}

class LivePages : public DialogFixture
{
protected:
    // Everything is created, named and marked before Open, so the dialog's tree is built with it.
    void OpenOnCamera(uint16_t port)
    {
        auto camera = std::make_unique<CameraWithSound>();
        camera->SetAddress("127.0.0.1");
        camera->SetVideoPort(0, port);
        camera->SetRequestUrl(1, "/live");
        camera->SetRebuildSecondStream(true);
        camera->GetVideoSettings(0).codec = kCodecH264;
        // The list takes the camera over; m_camera only points to it.
        m_camera = m_app.GetDeviceList().AddWithObjects(std::move(camera), true);
        // Microphone() and Speaker() dereference the head of their lists, so these two have to
        // exist before either is called.
        m_camera->CreateAudio();
        m_camera->CreateAudioSpeaker();
        Video().SetName("Cour");
        Video().SetStored(true);
        // The microphone's sound comes within the video's RTSP session.
        dynamic_cast<CQVVideoRTSP&>(Video()).SetCarriesAudioIn(true);
        Microphone().SetName("Micro");
        Speaker().SetName("Sirène");
        Open();
    }

    CQVVideoBasic& Video() const { return *m_camera->GetVideoList(0)->GetHead(); }
    CQVAudioBasic& Microphone() const { return *m_camera->GetAudioList().GetHead(); }
    CQVAudioSpeakerBasic& Speaker() const { return *m_camera->GetSpeakerList().GetHead(); }

    // Goes to the first node below the stream. The stream has to be stored, since one that isn't
    // recorded has no such node, and its name has to be unique in the tree.
    CQVBubbleFilterAnalyseRecorder& OpenDetection(CQVFluxBasic& stream, AnalyseType type) const
    {
        Select(stream.GetName());
        Tree().setCurrentItem(Tree().currentItem()->child(0));
        QApplication::processEvents();
        return dynamic_cast<CQVBubbleFilterAnalyseRecorder&>(*m_app.GetAnalyseFilterList().Find(type, stream.GetGUID()));
    }

    // Needs a history with at least one point.
    float LastLevel() const { return Find<LevelPanel>(*m_dialog, "levels").GetHistory().back().y; }

    // The limit of 1000 keeps a flat or nearly flat line from passing for sound.
    bool ShowsSound() const
    {
        const CQVCurve& curve = Find<WaveformGraph>(*m_dialog, "waveform").GetCurve();
        return std::ranges::any_of(curve, [](CQVPoint point) { return point.y > 1000; });
    }

    // French comes last, which leaves the window in the language whose texts the tests look up.
    void CheckTexts(QWidget& window, const std::string& name) const
    {
        EXPECT_THAT(FindUntranslatedTexts(window), IsEmpty());
        for (const char* language : {"EN", "FR"})
        {
            SetLanguage(language);
            Screenshot(window, name + language);
        }
    }

    CQVPeriphBasic* m_camera = nullptr;
};

TEST_F(LivePages, MotionLevelFollowsTheMaskAndEscapeStopsTheCamera)
{
    const RtspCamera source;
    OpenOnCamera(source.Port());
    auto& filter = dynamic_cast<CQVBubbleFilterAnalyseDetection&>(OpenDetection(Video(), AnalyseType::Motion));
    auto& editor = Find<MaskEditor>(*m_dialog, "mask");
    // An empty status means that the picture has come. 64 is the standard motion threshold, so the
    // level is one that would count as motion.
    ASSERT_TRUE(RunUntil([&] { return LastLevel() > 64 && editor.GetStatus().empty(); }));

    const CQVMask whole = filter.GetMask();
    // A release with no press before it must not change the mask.
    QTest::mouseRelease(&editor, Qt::RightButton, {}, {5, 5});
    EXPECT_EQ(filter.GetMask(), whole);

    // A drag that ends outside the picture stops at its edge.
    QTest::mousePress(&editor, Qt::RightButton, {}, {1, 1});
    QTest::mouseMove(&editor, {2000, 2000});
    QTest::mouseRelease(&editor, Qt::RightButton, {}, {2000, 2000});
    EXPECT_EQ(filter.GetMask().Render(10, 10).back(), CQVMask::kExcluded);
    // With the whole picture excluded there is nothing left to measure, so the level must fall.
    EXPECT_TRUE(RunUntil([&] { return LastLevel() < 10; }));
    // Gives the lower right part back to the analysis, and with it the last cell of the grid.
    Drag(editor, editor.rect().bottomRight(), editor.rect().center() / 2);
    EXPECT_EQ(filter.GetMask().Render(10, 10).back(), CQVMask::kActive);
    EXPECT_TRUE(RunUntil([&] { return LastLevel() > 64 && !IsBlack(Find(*m_dialog, "analysis")); }));
    CheckTexts(*m_dialog, "motion");

    // Escape must stop the device, its stream and the filter, just as closing the dialog does.
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_camera->IsStarted() || Video().IsConnected() || filter.IsStarted());
}

TEST_F(LivePages, TheMotionPageSaysWhyItHasNoPicture)
{
    OpenOnCamera(FreePort());
    OpenDetection(Video(), AnalyseType::Motion);
    const auto& editor = Find<MaskEditor>(*m_dialog, "mask");
    // Nothing listens on the camera's port, so the status says so and when the next attempt comes.
    EXPECT_TRUE(RunUntil([&] {
        // The status switches between connecting and waiting for the next attempt, so both
        // beginnings are accepted.
        const std::string& status = editor.GetStatus();
        return (status.starts_with("Connexion... (connexion refusée") || status.starts_with("Déconnecté (connexion refusée")) &&
               status.find("essai dans") != std::string::npos;
    }));
    // Leaves the page before the camera is changed; opening it again below makes it look for a
    // stream afresh.
    Select("Micro");
    m_camera->StopDevice();
    m_camera->SetRebuildSecondStream(false);
    OpenDetection(Video(), AnalyseType::Motion);
    // The editor found before the page was left is read again, which needs the dialog to keep the
    // page's widgets.
    EXPECT_TRUE(RunUntil([&] { return editor.GetStatus() == "Pas de flux d'analyse disponible"; }));
}

TEST_F(LivePages, ThresholdAndRecordingModeAreWrittenAtOnce)
{
    OpenOnCamera(FreePort());
    // The last value is the standard threshold, 64 for motion and 32 for sound.
    for (const auto& [stream, type, standard] : {std::tuple<CQVFluxBasic*, AnalyseType, int>{&Video(), AnalyseType::Motion, 64},
                                                 {&Microphone(), AnalyseType::Sound, 32}})
    {
        CQVBubbleFilterAnalyseRecorder& filter = OpenDetection(*stream, type);
        auto& slider = Find<QSlider>(*m_dialog, "threshold");
        QTest::keyClick(&slider, Qt::Key_Up);
        EXPECT_EQ(filter.GetLevel(), standard + 1);

        // Sets buffers unlike those of the smart mode, so that 3000 below can only come from the
        // click.
        filter.SetBuffers(1, 1);
        Click("storeSmart");
        EXPECT_EQ(filter.GetPreBuffer(), 3000U);
        EXPECT_EQ(filter.GetLevel(), standard + 1);
        Click("storeAll");
        // The defaults reset the threshold, from 65 to 64 for motion and from 33 to 32 for sound,
        // but leave the recording mode just chosen.
        Click("defaults");
        EXPECT_TRUE(filter.GetStoreAll());
        EXPECT_EQ(filter.GetLevel(), standard);
        EXPECT_EQ(slider.value(), standard);
    }
}

TEST_F(LivePages, AToneIsDrawnAndMeasured)
{
    const RtspCamera source({"--audio", "pcmu"});
    OpenOnCamera(source.Port());
    Select("Micro");
    // The graph's text gives the reason for silence, so it has to be empty once sound arrives.
    EXPECT_TRUE(RunUntil([&] { return ShowsSound() && Find<WaveformGraph>(*m_dialog, "waveform").GetText().isEmpty(); }));
    CheckTexts(*m_dialog, "microphone");

    const CQVBubbleFilterAnalyseRecorder& filter = OpenDetection(Microphone(), AnalyseType::Sound);
    EXPECT_TRUE(RunUntil([&] { return ShowsSound() && LastLevel() > 32; }));
    CheckTexts(*m_dialog, "sound");
    m_dialog->close();
    EXPECT_FALSE(m_camera->IsStarted() || filter.IsStarted());
}

// As the video pages do: the state, with why nothing comes and when the next attempt begins; that of the intercom call, for the
// sound of a call. A stream that the camera's refused session leaves without sound says so once its silence has lasted the limit,
// so the clock runs faster while the stream still tries to connect, and at its pace once it waits for its next attempt.
TEST_F(LivePages, TheSoundPagesSayWhyTheyHearNothing)
{
    // Stands before the camera and the dialog, so that their timing runs on this clock from the
    // start.
    platform::TestClock clock;
    OpenOnCamera(FreePort());
    CQVSIPBasic& call = *m_camera->GetSIPList().Add(std::make_unique<CQVSIPLinkcom>());
    call.SetDevice(m_camera);
    call.SetPort(FreePort());
    call.CreateAudioIn()->SetName("Interphone micro");
    call.CreateSpeaker()->SetName("Interphone haut-parleur");
    m_app.RefreshAll();
    // The dialog was already open when the call was added, so its tree has to be built again to
    // show the two new nodes.
    m_dialog->RebuildTree();
    const auto said = [&] { return FromQString(Find<WaveformGraph>(*m_dialog, "waveform").GetText()); };
    const auto saysWhy = [&](const CQVFluxBasic& stream) {
        return RunUntil([&] {
            if (said().starts_with("Déconnecté (") && said().find("nouvel essai dans") != std::string::npos)
                return true;
            // The clock gains a second per pass in this state alone; pushed on while waiting, it
            // could reach the next attempt before the text was seen.
            if (stream.GetState() == FluxState::Connecting)
                clock.Advance(std::chrono::seconds(1));
            return false;
        });
    };
    // Both intercom nodes are paired with the call, because it is the call's state that their
    // pages show.
    const std::pair<const char*, const CQVFluxBasic*> nodes[] = {
        {"Micro", &Microphone()}, {"Sirène", &Speaker()}, {"Interphone micro", &call}, {"Interphone haut-parleur", &call}};
    for (const auto& [node, stream] : nodes)
    {
        Select(node);
        EXPECT_TRUE(saysWhy(*stream)) << node << ": " << said();
    }
    OpenDetection(Microphone(), AnalyseType::Sound);
    EXPECT_TRUE(saysWhy(Microphone())) << said();
    Screenshot(*m_dialog, "sound-detection-disconnected");
    m_dialog->close();
}

// The empty name blocks the change of recording as well: the microphone stays stored until a name
// is given.
TEST_F(LivePages, RecordingAMicrophoneNeedsANameAndChangesTheTree)
{
    OpenOnCamera(FreePort());
    Select("Micro");
    Type("name", "");
    Click("record");
    EXPECT_THAT(m_screen.TakeMessages(), ElementsAre("Le nom ne doit pas être vide !"));
    EXPECT_TRUE(Microphone().IsStored());

    Type("name", "Hall");
    EXPECT_EQ(Selected(), "Hall");
    Click("record");
    // Three clicks in all, the first of them refused, take the microphone from stored to not
    // stored.
    Click("record");
    EXPECT_FALSE(Microphone().IsStored());
    EXPECT_EQ(Microphone().GetName(), "Hall");
    // The detection node exists only below a recorded stream.
    EXPECT_EQ(Tree().currentItem()->childCount(), 0);
}

TEST_F(LivePages, AudioSettingsCascadeAndTouchOneDirection)
{
    OpenOnCamera(FreePort());
    // A copy, to be compared after the dialog has changed the other direction.
    const TAudioSettings before = m_camera->GetAudioOutSettings();
    Select("Micro");
    // Registered before the click that opens the dialog, because a modal dialog holds that click
    // until it is closed.
    OnNextDialog([&](QWidget& dialog) {
        Choose(dialog, "codec", "G.726");
        EXPECT_EQ(TextOf(dialog, "sampleRate") + TextOf(dialog, "bitRate"), "11 kHz32 kbits/s");
        // Read while the dialog is still open: a choice reaches the microphone at once, before ok.
        EXPECT_EQ(Microphone().GetSettings().frequency, 11025);
        Choose(dialog, "sampleRate", "8 kHz");
        Choose(dialog, "bitRate", "16 kbits/s");
        // 16 kbits/s isn't taken at 8 kHz and the list stays at 32, whereas 24 is accepted next.
        EXPECT_EQ(TextOf(dialog, "bitRate"), "32 kbits/s");
        Choose(dialog, "bitRate", "24 kbits/s");
        CheckTexts(dialog, "audioSettings");
        EXPECT_FALSE(m_camera->IsStarted());
        // Qualified because the fixture has a Click of its own, which hides this one.
        test::Click(dialog, "ok");
    });
    Click("advanced");
    EXPECT_EQ(Microphone().GetSettings(), (TAudioSettings{"G.726", 8000, 24000, 1}));
    EXPECT_EQ(m_camera->GetAudioOutSettings(), before);
    EXPECT_TRUE(RunUntil([&] { return m_camera->IsStarted(); }));
}

TEST_F(LivePages, TheMachinesMicrophoneGoesToTheLoudspeaker)
{
    // Makes a default sound device out of files: playback is discarded and capture reads random
    // bytes, so the test needs no sound card and still gets a wave that isn't flat.
    WriteFile(m_folder.Path("alsa.conf"),
              "pcm.default { type file slave.pcm { type null } format raw file /dev/null infile /dev/urandom }");
    // Has to be set before the page opens the device, as ALSA reads its configuration then.
    setenv("ALSA_CONFIG_PATH", m_folder.Path("alsa.conf").c_str(), 1);
    OpenOnCamera(FreePort());
    Select("Sirène");
    CQVBubbleAudio sent;
    // Waits for both ends: a bubble handed to the loudspeaker's distributor and a wave drawn on
    // the page.
    EXPECT_TRUE(RunUntil([&] { return Speaker().GetDistributor()->ReadLast(sent) && ShowsSound(); }));
    EXPECT_EQ(sent.GetType(), BubbleType::Wave);
    // 8000 samples a second of 16 bits on one channel, at the rate of the camera's output
    // settings.
    EXPECT_EQ(sent.GetFormat(), (TBubbleAudioFormat{8000, 16, 1}));
    CheckTexts(*m_dialog, "speaker");
    m_dialog->close();
    EXPECT_FALSE(m_camera->IsStarted());
    // The variable belongs to the whole process, so tests that run later would otherwise inherit
    // it.
    unsetenv("ALSA_CONFIG_PATH");
}

} // namespace
