/*
 * Follows a test camera through its life: choosing and validating settings, rebuilding streams,
 * starting and stopping, being stored and being replaced. Most tests take a camera with default
 * settings, change its settings or its model, call ValidateSettings or ApplySettings, and look at
 * the resulting video objects. The StoredDevices fixture instead keeps two lists on the same
 * factory, sends one through a configuration file into the other and compares them as exported
 * text. Identities are checked throughout, because a stream keeps its GUID when the object behind
 * it changes.
 */
#include "Periphs/Capabilities/Resolutions.h"
#include "TestDrivers.h"
#include "support/LogCapture.h"
#include "support/Places.h"

namespace
{

// The settings are chosen but neither applied nor started; a test that needs either does it
// itself.
std::unique_ptr<TestCamera> MakeCamera(TDeviceModel model = RichModel())
{
    auto camera = std::make_unique<TestCamera>(std::move(model));
    camera->ChooseDefaultSettings();
    return camera;
}

// Compared as a whole after a codec change and after a replacement, to show that the recording
// settings moved along.
const TStoreSettings kOwnStore{false, 90, 500, "/video"};

TEST(DeviceSettings, DefaultsFollowThePrioritiesAndTheRatioOfTheFirstStream)
{
    const auto camera = MakeCamera();
    EXPECT_EQ(camera->GetVideoSettings(0), (TVideoSettings{"H.264", 37, "1280x720", 0, 50, 15, 12, 8192, true, 50, 2048, true}));
    EXPECT_EQ(camera->GetVideoSettings(1).codec, "MJPEG");
    // 640x360 has the same ratio as the 1280x720 of the first stream, 16:9.
    EXPECT_EQ(camera->GetVideoSettings(1).resolutionText, "640x360");
    EXPECT_EQ(camera->GetAudioInSettings(), (TAudioSettings{"G.711a", 8000, 64000, 1}));
    EXPECT_EQ(camera->GetAudioOutSettings().bitRate, 32000);
    EXPECT_TRUE(camera->UsesSecondStream());
}

TEST(DeviceSettings, ACodecThatServesOneStreamIsNotGivenToBoth)
{
    TDeviceModel model = RichModel();
    // With these counts MJPEG serves a single stream. Giving it to the first stream takes it from
    // the second, whose default it was, and validation moves that one to H.264.
    model.streamCounts = {2, 1};
    auto camera = MakeCamera(model);
    camera->GetVideoSettings(0).codec = kCodecMJPEG;
    camera->ValidateSettings();
    EXPECT_EQ(camera->GetVideoSettings(1).codec, "H.264");
    EXPECT_TRUE(camera->UsesSecondStream());

    // Now the second stream may only be H.264. It goes unused after validation, though the device
    // still says that it rebuilds it.
    model.secondStream = {{kCodecH264}};
    camera = MakeCamera(model);
    camera->ValidateSettings();
    EXPECT_FALSE(camera->UsesSecondStream());
    EXPECT_TRUE(camera->RebuildsSecondStream());
}

TEST(DeviceSettings, ValuesAreBroughtWithinWhatTheModelOffers)
{
    const auto camera = MakeCamera();
    TVideoSettings& settings = camera->GetVideoSettings(0);
    // A reference into the camera's own descriptor, so the narrower limits set below are those
    // that ValidateSettings works with.
    TVideoCodecCaps& caps = FindVideoCodecCaps(camera->GetDescriptor().video, 0, kCodecH264);
    caps.maxBitRateRange = {64, 4096};
    caps.vbrCbr = BitRateControl::ConstantOnly;
    settings.SetResolution(FindResolutionId("XGA"));
    settings.frameRate = 20;
    settings.gov = -1;
    // 5000 and 32 are pulled to the ends of 64..4096, and -1 becomes the upper end. A stored 0 is
    // not clamped: it gives 8192, the value that the defaults hold as well, although the range
    // ends at 4096.
    for (const auto& [stored, valid] : {std::pair{5000, 4096}, {32, 64}, {100, 100}, {-1, 4096}, {0, 8192}})
    {
        settings.maxBitRate = stored;
        camera->ValidateSettings();
        EXPECT_EQ(settings.maxBitRate, valid) << stored;
    }
    // XGA is not on offer and falls back to 1280x720, a frame rate of 20 is raised to 25, and
    // variable bit rate is switched off because the codec is now ConstantOnly.
    EXPECT_EQ(std::tuple(settings.resolutionText, settings.frameRate, settings.gov, settings.vbr),
              std::tuple("1280x720", 25, 100, false));
}

TEST(DeviceSettings, BothStreamsShareAnIdentityAndFollowTheWebPortUntilTheyHaveTheirOwn)
{
    const auto camera = MakeCamera();
    // Gives the second stream a port of its own. Switching to SSL then moves the device and the
    // first stream to 443 but leaves this one at 8080.
    camera->SetVideoPort(1, 8080);
    camera->SetSSL(true);
    EXPECT_EQ(std::tuple(camera->GetPort(), camera->Video(0).GetPort(), camera->Video(1).GetPort()), std::tuple(443, 443, 8080));
    EXPECT_EQ(camera->Video(1).GetDistributor()->GetStreamGUID(), camera->Video(0).GetGUID());
    EXPECT_EQ(camera->Video(1).GetConnectionPoint().GetGUID(), camera->Video(0).GetConnectionPoint().GetGUID());
    EXPECT_FALSE(camera->Video(1).CarriesAudioIn());

    // A second object on stream 0, with a port set on the object alone. ApplySettings puts it back
    // to the port of the stream, 443, and adds a matching object to stream 1, which then has two.
    camera->CreateVideo(kCodecH264, 0)->SetPort(554);
    camera->StartDevice();
    camera->ApplySettings();
    EXPECT_EQ(camera->GetVideoList(0)->GetAt(1)->GetPort(), 443);
    EXPECT_EQ(camera->GetVideoList(1)->GetSize(), 2);
    // ApplySettings ran after StartDevice, so objects made by it have to be started as well.
    EXPECT_TRUE(camera->Video(1).IsStarted()) << "a running device runs its new second streams";
}

TEST(DeviceSettings, AChangeOfCodecKeepsIdentityRecordingAndTours)
{
    const auto camera = MakeCamera();
    camera->ApplySettings();
    const CQVGUID guid = camera->Video().GetGUID();
    camera->Video().SetStored(false);
    camera->Video().GetStoreSettings() = kOwnStore;
    // The tour owns the step; the raw pointer is only for looking at it later.
    CQVPTZVideoPosition* step = camera->GetPTZ()->GetTourList().AddNew()->Add(std::make_unique<CQVPTZVideoPosition>());
    step->SetVideo(&camera->Video());

    // Makes the camera refuse MJPEG, to reach the path where a change fails. The checks after the
    // successful change then also show that the failed attempts lost neither identity nor
    // recording settings.
    camera->m_refusedCodec = kCodecMJPEG;
    EXPECT_FALSE(camera->SetStreamCodec(0, kCodecMJPEG));
    EXPECT_FALSE(camera->SetStreamCodec(0, kCodecMxPEG));
    camera->m_refusedCodec.clear();
    ASSERT_TRUE(camera->SetStreamCodec(0, kCodecMJPEG));
    EXPECT_EQ(camera->Video().GetStreamId(), GetCodecIndex(kCodecMJPEG));
    EXPECT_EQ(camera->Video().GetGUID(), guid);
    EXPECT_FALSE(camera->Video().IsStored());
    EXPECT_EQ(camera->Video().GetStoreSettings(), kOwnStore);
    // The step holds a plain pointer to the video, so it has to lead to the stream's present
    // object once the codec has changed.
    EXPECT_EQ(step->GetVideo(), &camera->Video());
}

TEST(Device, StartsAndStopsFromSeveralThreads)
{
    const auto camera = MakeCamera();
    CQVSIPBasic* call = camera->CreateSIP();
    CQVAudioBasic* callAudio = call->CreateAudioIn();
    // The action is copied into the thread, but the lambdas passed below hold references, so the
    // camera and the total must outlive the threads.
    const auto repeat = [](auto action) {
        return std::jthread([action] {
            for (int turn = 0; turn < 20; ++turn)
                action();
        });
    };
    CQVFlowStat total;
    {
        // The array joins its threads at the end of this block. Only one of them writes to the
        // total, which therefore needs no lock.
        const std::array threads{repeat([&] { camera->StartDevice(); }), repeat([&] { camera->StopDevice(); }),
                                 repeat([&] { camera->ApplySettings(); }), repeat([&] { camera->CollectFlowStats(total); })};
    }
    // Whether a start or a stop came last is left to chance, so the checks begin from an explicit
    // start.
    camera->StartDevice();
    EXPECT_TRUE(camera->Video().IsStarted() && camera->GetPTZ()->IsStarted() && call->IsStarted());
    EXPECT_FALSE(callAudio->IsStarted()) << "the call starts its sound once a door has accepted it";
    camera->StopDevice();
    EXPECT_FALSE(camera->Video().IsStarted() || camera->GetPTZ()->IsStarted() || call->IsStarted() || callAudio->IsStarted());
}

TEST(DeviceFactory, TheFirstRuleOfTheBrandDecides)
{
    // Near misses stand beside the hits: VS1 finds the rich model, while 1VS ends in another rule
    // that keeps the text as its name. Models that no rule takes, such as "SNC", make no device,
    // which the comparison below writes as "none".
    const std::tuple<BrandIndex, const char*, const char*> cases[] = {
        {BrandIndex::Sony, "SNC-VB600", "Rich"}, {BrandIndex::Sony, "SNC-VB630", "Sony SNC-VB630"},
        {BrandIndex::Sony, "VS1", "Rich"},       {BrandIndex::Sony, "1VS", "1VS"},
        {BrandIndex::ONVIF, "", "ONVIF - "},     {BrandIndex::Sony, "SNC", "none"},
        {BrandIndex::Sony, "a", "none"},         {BrandIndex::Zavio, "A", "none"}};
    for (const auto& [brand, model, name] : cases)
    {
        const auto device = TestFactory().CreateByModel(brand, model);
        EXPECT_EQ(device ? device->GetTypeName() : "none", name) << model;
    }
}

class StoredDevices : public testing::Test
{
protected:
    // Everything that the devices would export, as text to compare. Scrambled passwords differ each time.
    std::string Dump(const CQVListPeriphBasic& list) const
    {
        CQVConfigFile file;
        list.SaveXML(file);
        EXPECT_TRUE(file.Save(m_folder.Path("dump.xml")));
        std::istringstream lines(test::ReadFile(m_folder.Path("dump.xml")));
        std::string text;
        // Whole lines are left out, signatures too, so a test that cares about a password has to
        // compare it separately.
        for (std::string line; std::getline(lines, line);)
            text += line.find("password") == std::string::npos && line.find("signature") == std::string::npos ? line + "\n" : "";
        return text;
    }

    // The second load reads the file back from disk, so the target sees what was written and not
    // what the tree still had in memory. A failed ASSERT leaves only this helper; the test itself
    // goes on.
    void ThroughAFile(const CQVListPeriphBasic& from, CQVListPeriphBasic& to) const
    {
        CQVTVX tree;
        ASSERT_TRUE(tree.Load(m_folder.Path(), "config.tvx"));
        from.SaveConfig(tree);
        ASSERT_TRUE(tree.Save());
        ASSERT_TRUE(tree.Load(m_folder.Path(), "config.tvx"));
        to.LoadConfig(tree);
    }

    // The list takes ownership, and the reference holds as long as the device stays in it.
    CQVPeriphBasic& Add(PeriphType type) { return *m_list.AddWithObjects(m_list.CreateByType(type), false); }

    test::TempDir m_folder;
    CQVListPeriphBasic m_list{TestFactory()};
    CQVListPeriphBasic m_loaded{TestFactory()};
};

TEST_F(StoredDevices, ComeBackAsTheyWereFromBothForms)
{
    CQVPeriphBasic& camera = Add(kCamera);
    camera.SetCredentials(true, "admin", "sésame-42");
    // A size without an id has to survive through its text alone.
    camera.GetVideoSettings(0).resolution = kNoResolution;
    camera.GetVideoSettings(0).resolutionText = "1234x567";
    camera.GetVideoList(0)->GetHead()->SetReferenceImage(CQVBuffer(AsBytes("still")));
    camera.CreateAudio();
    camera.CreateAudioSpeaker();
    camera.CreateModuleIO()->GetPoint(2)->SetName("Gate");
    camera.CreateSIP()->CreateSpeaker();
    CQVPTZBasic& ptz = *camera.GetPTZ();
    ptz.SetMode(PTZMode::GuardTour);
    ptz.AddStep(ptz.AddPosition(std::make_unique<CQVPTZPosition>()))->GetPosition()->SetPan(0.25F);
    CQVPeriphBasic& server = Add(kServer);
    // Channel 2 is enabled before channel 0, so the order of enabling and the channel numbers
    // differ.
    server.EnableChannel(2);
    server.EnableChannel(0);
    // Brings the objects in line with the edited settings before they are saved and compared.
    std::ranges::for_each(m_list, &CQVPeriphBasic::ApplySettings);

    ThroughAFile(m_list, m_loaded);
    // Makes sure that the dump holds the edited values; otherwise two dumps that both lack them
    // would count as equal.
    EXPECT_THAT(Dump(m_list), testing::AllOf(testing::HasSubstr("1234x567"), testing::HasSubstr("Gate")));
    EXPECT_EQ(Dump(m_loaded), Dump(m_list));
    EXPECT_EQ(m_loaded.GetAt(0)->GetPassword(), "sésame-42");
    EXPECT_EQ(m_loaded.GetAt(0)->GetVideoSettings(0), camera.GetVideoSettings(0));
    EXPECT_EQ(m_loaded.GetAt(0)->GetPTZ()->GetCurrentTour()->GetAt(0)->GetPosition()->GetPan(), 0.25F);
    // The parent has to be the loaded server, not the one in the list that was saved.
    EXPECT_EQ(m_loaded.GetAt(1)->GetChildList()->GetAt(0)->GetParent(), m_loaded.GetAt(1));
    // Searches for the plain letters after the é, so the password would be found whatever encoding
    // the file uses for that letter.
    EXPECT_EQ(test::ReadFile(m_folder.Path("config.tvx")).find("same-42"), std::string::npos);

    CQVConfigFile file;
    m_list.SaveXML(file);
    // The list already holds the devices from the other form. Loading has to replace them, or the
    // dump would show them twice.
    m_loaded.LoadXML(file);
    EXPECT_EQ(Dump(m_loaded), Dump(m_list));
}

// A talk-back object added by hand takes the port of its device, and keeps it through a restart; one whose file has no port, as
// older files, follows its device's.
TEST_F(StoredDevices, ASpeakerKeepsItsPort)
{
    CQVPeriphBasic& camera = Add(kCamera);
    camera.SetPort(8'080);
    camera.CreateAudioSpeaker();
    camera.ApplySettings();
    ASSERT_EQ(camera.GetSpeakerList().GetHead()->GetPort(), 8'080);

    ThroughAFile(m_list, m_loaded);
    // Checked without ApplySettings, so the port must have come from the file and not from the
    // device.
    EXPECT_EQ(m_loaded.GetAt(0)->GetSpeakerList().GetHead()->GetPort(), 8'080);

    // What loads without a port, as from an older file, is left at 0, which the device's port then fills.
    camera.GetSpeakerList().GetHead()->SetPort(0);
    CQVListPeriphBasic older{TestFactory()};
    ThroughAFile(m_list, older);
    older.GetAt(0)->ApplySettings();
    EXPECT_EQ(older.GetAt(0)->GetSpeakerList().GetHead()->GetPort(), 8'080);
}

// The sound objects have no port field: those that took their device's port move with it, to another port or to HTTPS, and keep
// the new one through a restart.
TEST_F(StoredDevices, TheSoundObjectsFollowTheirDeviceToAnotherPort)
{
    CQVPeriphBasic& camera = Add(kCamera);
    camera.CreateAudio();
    camera.CreateAudioSpeaker();
    camera.ApplySettings();
    const auto ports = [](const CQVPeriphBasic& device) {
        return std::pair{device.GetAudioList().GetHead()->GetPort(), device.GetSpeakerList().GetHead()->GetPort()};
    };
    ASSERT_EQ(ports(camera), (std::pair<uint16_t, uint16_t>{80, 80}));

    camera.SetSSL(true);
    // Switching to SSL moves both objects at once, without ApplySettings.
    EXPECT_EQ(ports(camera), (std::pair<uint16_t, uint16_t>{443, 443}));
    camera.SetPort(8'081);
    camera.ApplySettings();
    EXPECT_EQ(ports(camera), (std::pair<uint16_t, uint16_t>{8'081, 8'081}));

    ThroughAFile(m_list, m_loaded);
    m_loaded.GetAt(0)->ApplySettings();
    EXPECT_EQ(ports(*m_loaded.GetAt(0)), (std::pair<uint16_t, uint16_t>{8'081, 8'081}));
}

TEST_F(StoredDevices, AGenericDriverKeepsTheCapabilitiesOfItsTemplate)
{
    const CQVPeriphBasic& device = Add(kTemplate);
    ThroughAFile(m_list, m_loaded);
    // The device is added as kTemplate but comes back as kDetected, so its capabilities can no
    // longer be looked up under the type it was added with.
    EXPECT_EQ(m_loaded.GetAt(0)->GetIdentity().type, kDetected);
    EXPECT_EQ(m_loaded.GetAt(0)->GetDescriptor().video, TestCamera().GetDescriptor().video);
    EXPECT_EQ(m_loaded.GetAt(0)->GetVideoSettings(0), device.GetVideoSettings(0));
}

TEST_F(StoredDevices, OneWithoutADriverSurvivesASave)
{
    Add(kCamera);
    const CQVGUID guid = Add(kServer).EnableChannel(1)->GetGUID();
    Add(kCamera);
    const test::LogCapture log;
    // This factory knows the camera alone, so the server between the two cameras cannot be made on
    // loading.
    const DeviceFactory fewer({{kCamera, MakeDevice<TestCamera>}}, {});
    CQVListPeriphBasic partial(fewer);
    ThroughAFile(m_list, partial);
    EXPECT_EQ(partial.GetSize(), 2);
    EXPECT_TRUE(log.Contains("0x027f0001"));

    ThroughAFile(partial, m_loaded);
    // Saving the shorter list still writes the server that it could not make. It comes back last,
    // at index 2 instead of 1, with the GUID of its channel unchanged.
    ASSERT_EQ(m_loaded.GetSize(), 3);
    EXPECT_EQ(m_loaded.GetAt(2)->EnableChannel(1)->GetGUID(), guid);
}

TEST(StoredStream, OldCodesAreConvertedBeforeTheClassIsChosen)
{
    // Codec code 2 depends on the version that wrote the file: H.264 for builds 5 to 13, as the
    // two ends show, and MPEG4 for builds 4 and 14.
    for (const auto& [build, codec] : {std::pair{4, kCodecMPEG4}, {5, kCodecH264}, {13, kCodecH264}, {14, kCodecMPEG4}})
    {
        CQVTVX tree;
        tree.SetVersion({4, 7, build, 0});
        if (const auto branch = tree.WriteBranch("VIDEO"))
        {
            // Of the port only the low 16 bits count: 65616 is 65536 + 80 and gives 80. Rotation 2
            // becomes 180, compression 4 becomes quality 90, and the constant bit rate code 7
            // becomes 0.
            for (const auto& [key, value] :
                 {std::pair{"CODEC", 2}, {"ROTATION", 2}, {"COMPRESSION", 4}, {"PORT", 65616}, {"CBRBITRATE", 7}})
                tree.AddInt(key, value);
        }
        TestCamera camera;
        SettingsArchive archive(tree, SettingsArchive::Direction::Load);
        camera.GetVideoList(0)->Exchange(archive, camera);
        const TVideoSettings& settings = camera.Video().GetSettings();
        // The class follows from the codec, so converting the code after the object was made would
        // leave the wrong kind of stream.
        EXPECT_EQ(camera.Video().GetStreamId(), GetCodecIndex(codec));
        EXPECT_EQ(std::tuple(settings.codec, settings.rotation, settings.quality, settings.cbrBitRate, camera.Video().GetPort()),
                  std::tuple(codec, 180, 90, 0, 80));
    }
}

TEST(Replacement, KeepsSettingsIdentitiesAndRecordingThroughAChangeOfDisplayMode)
{
    const auto old = MakeCamera();
    old->SetDisplayMode(9);
    old->SetStreamCodec(0, kCodecMJPEG);
    old->GetVideoSettings(0).SetResolution(12);
    old->SetVideoPort(0, 8554);
    old->Video().GetStoreSettings() = kOwnStore;
    const CQVGUID point = old->CreateModuleIO()->GetPoint(1)->GetGUID();
    old->CreateAudio();

    // A replacement that cannot take sound in: the audio object of the old camera must not be
    // carried over to it.
    TDeviceModel deaf = RichModel();
    deaf.audioIn.clear();
    const auto camera = MakeCamera(deaf);
    camera->TakeOverFrom(*old);
    EXPECT_EQ(camera->GetDisplayMode(), 9);
    EXPECT_EQ(camera->Video().GetSettings(), old->GetVideoSettings(0));
    EXPECT_EQ(camera->Video().GetStreamId(), GetCodecIndex(kCodecMJPEG));
    EXPECT_EQ(camera->Video().GetPort(), 8554);
    EXPECT_EQ(camera->Video().GetStoreSettings(), kOwnStore);
    // Both streams share one identity, so the second stream also carries the GUID of the old first
    // one.
    EXPECT_EQ(camera->Video(1).GetGUID(), old->Video().GetGUID());
    EXPECT_EQ(camera->GetModuleIOList().GetHead()->GetPoint(1)->GetGUID(), point);
    EXPECT_TRUE(camera->GetAudioList().IsEmpty());
}

TEST_F(StoredDevices, AReplacedServerKeepsEachCameraOnItsChannel)
{
    CQVPeriphBasic& old = Add(kServer);
    // A device behind the server, so that Replace has to put the new one at index 0 and not at the
    // end.
    Add(kCamera);
    const CQVGUID third = old.EnableChannel(2)->GetGUID();
    const CQVGUID first = old.EnableChannel(0)->GetGUID();
    auto replacement = m_list.CreateByType(kServer);
    // Takes over while the old server is still in the list. After Replace the reference to it is
    // not used any more.
    replacement->TakeOverFrom(old);
    m_list.Replace(&old, std::move(replacement));

    CQVPeriphBasic& server = *m_list.GetAt(0);
    // Counted before the calls below, because EnableChannel makes a channel that does not exist
    // yet and would hide a lost one.
    ASSERT_EQ(server.GetChildList()->GetSize(), 2);
    EXPECT_EQ(server.EnableChannel(0)->GetGUID(), first);
    EXPECT_EQ(server.EnableChannel(2)->GetGUID(), third);
    // A channel number beyond the server's range gives null and adds nothing.
    EXPECT_EQ(server.EnableChannel(16), nullptr);
    // Removing the videos of channel 2 removes its child device too, which leaves channel 0 alone.
    server.RemoveChannelVideos(2);
    EXPECT_FALSE(server.IsChannelUsed(2));
    EXPECT_EQ(server.GetChildList()->GetSize(), 1);
}

} // namespace
