// The base of every device driver. It holds the connection settings, the capability descriptor and the stream settings, and owns
// every object through which the device moves data. A driver answers the capability operations (QVPeriphModel.h does that from a
// table), calls BuildDescriptor in its constructor, and makes its vendor's objects in the Create operations.
//
// The device list owns it. One thread at a time configures it, while it is stopped; its objects' threads only read it. Any thread
// may start and stop it. Locks, in order: the device's start and stop, its PTZ manager's, that of one of its lists.
// delete stops a device before any of its destructors runs (CQVStopFirst), so a driver writes no destructor for that.
#pragma once

#include "Periphs/Audio/QVSIPBasic.h"
#include "Periphs/Capabilities/QVPeriphDescriptor.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "System/Config/SettingsArchive.h"
#include "System/Thread/QVStopFirst.h"

class CQVListPeriphBasic;
class DeviceFactory;

struct TVideoProfile
{
    static constexpr std::string_view kBuiltInName =
        "Default"; // every device's first profile, stored as it is and shown translated

    bool enabled = false;
    std::string name;
};

struct TStreamCounts
{
    int32_t streams = 0;
    int32_t perCodec = 0; // how many of them may use the same codec
};

struct TBitRates
{
    TCapabilityList values = {};
    TValueRange range = {};
};

using CodecNames = std::vector<std::string_view>;

class CQVPeriphBasic : public CQVStopFirst, public CQVObject, public DeviceSwitch
{
public:
    static constexpr int kMaxChannels = 16;
    static constexpr int kCustomProfile = -1;
    static constexpr int kNoDisplayMode = -1;

    CQVPeriphBasic();
    ~CQVPeriphBasic() override;
    CQVPeriphBasic(const CQVPeriphBasic&) = delete;
    CQVPeriphBasic& operator=(const CQVPeriphBasic&) = delete;

    std::string_view GetClassName() const override { return "CQVPeriphBasic"; }

    // The capability operations, from which BuildDescriptor fills the descriptor. Everybody else asks the descriptor.
    virtual PeriphType GetTypeCode() const { return 0; }
    virtual std::string GetDisplayName() const { return {}; }
    virtual std::string GetTestedFirmware() const { return {}; }
    virtual int GetChannelCount() const { return 0; }
    virtual TStreamCounts GetStreamCounts() const { return {}; }
    virtual TCapabilityList GetDisplayModes() const { return {}; }
    virtual TCapabilityList GetRotations() const { return {}; }
    virtual CodecNames GetVideoCodecs(int /*stream*/) const { return {}; }
    virtual TCapabilityList GetResolutions(int /*stream*/, std::string_view /*codec*/) const { return {}; }
    virtual TCapabilityList GetQualities(int /*stream*/, std::string_view /*codec*/) const { return {}; }
    virtual TCapabilityList GetFrameRates(int /*stream*/, std::string_view /*codec*/) const { return {}; }
    virtual bool HasGov(int /*stream*/, std::string_view /*codec*/) const { return false; }
    virtual TBitRates GetMaxBitRates(int /*stream*/, std::string_view /*codec*/) const { return {}; }
    virtual BitRateControl HasVbrCbr(int /*stream*/, std::string_view /*codec*/) const { return BitRateControl::None; }
    virtual TCapabilityList GetVbrQualities(int /*stream*/, std::string_view /*codec*/) const { return {}; }
    virtual TBitRates GetCbrBitRates(int /*stream*/, std::string_view /*codec*/) const { return {}; }
    virtual bool HasCbrPriority(int /*stream*/, std::string_view /*codec*/) const { return false; }
    virtual int HasAudioIn() const { return 0; } // the number of channels
    virtual CodecNames GetAudioInCodecs() const { return {}; }
    virtual TCapabilityList GetAudioInSampleRates(std::string_view codec) const;
    virtual TCapabilityList GetAudioInBitRates(std::string_view codec) const;
    virtual int HasAudioOut() const { return 0; }
    virtual CodecNames GetAudioOutCodecs() const { return {}; }
    virtual TCapabilityList GetAudioOutSampleRates(std::string_view codec) const;
    virtual TCapabilityList GetAudioOutBitRates(std::string_view codec) const;
    virtual TPTZCaps GetPTZCaps() const { return {}; } // axes and modes
    virtual TIOCaps GetIOCounts() const { return {}; }
    virtual bool HasSIPAudioIn() const { return false; }
    virtual bool HasSIPAudioOut() const { return false; }

    // Without `reset`, a list for which the operations answer nothing keeps its values.
    virtual void BuildDescriptor(bool reset);
    CQVPeriphDescriptor& GetDescriptor() { return m_descriptor; }
    const CQVPeriphDescriptor& GetDescriptor() const { return m_descriptor; }
    const TPeriphIdentity& GetIdentity() const { return m_descriptor.identity; }
    std::string GetTypeName() const { return m_descriptor.identity.name; }
    std::string GetLabel() const; // "model : address:port", and the path where it tells devices at one address apart
    std::string GetPlace() const; // "address:port" and that path, as the label gives them

    // An auto-detecting driver learns its capabilities from the device, and stores them once it is configured.
    virtual bool AutoDetect() { return false; }
    // Why the last AutoDetect failed; empty when the driver cannot say.
    struct TDetectionFailure
    {
        std::string reason; // in French, translated on display
        std::string detail; // the device's own words, as they came
    };
    virtual TDetectionFailure GetDetectionFailure() const { return {}; }
    bool IsAutoDetecting() const { return m_autoDetecting; }
    bool IsConfigured() const { return m_configured; }
    void SetConfigured(bool configured) { m_configured = configured; }

    // The connection.
    const std::string& GetAddress() const { return m_connection.address; }
    void SetAddress(std::string_view address) { m_connection.address = address; }
    uint16_t GetPort() const { return m_connection.port; }
    void SetPort(uint16_t port); // the sound objects that were on the device's port follow it at the next ApplySettings
    bool IsPasswordRequired() const { return m_connection.passwordRequired; }
    const std::string& GetUser() const { return m_connection.user; }
    const std::string& GetPassword() const { return m_connection.password; }
    void SetCredentials(bool required, std::string_view user, std::string_view password);
    bool IsSSL() const { return m_connection.ssl; }
    void SetSSL(bool ssl); // exchanges the ports 80 and 443, then applies the settings
    bool IsProxyUsed() const { return m_connection.useProxy; }
    const std::string& GetProxyRequest() const { return m_connection.proxyRequest; }
    void SetProxy(bool used, std::string_view request);
    virtual void CopyConnection(const CQVPeriphBasic& other);
    // The port that the lists show beside the address: the device's own, unless only its streams connect, each to its own.
    virtual uint16_t GetShownPort(uint16_t devicePort) const { return devicePort; }
    // What follows the port in the lists: the path of the first stream, for a device that is no more than its streams, so that
    // two cameras behind one address and port are told apart. Empty for the others.
    virtual std::string GetShownPath() const { return {}; }

    // The stream settings. `index` is 0 for the first stream and 1 for the second. A port of 0 is still to be learnt.
    TVideoSettings& GetVideoSettings(int index) { return m_videoSettings[index > 0]; }
    const TVideoSettings& GetVideoSettings(int index) const { return m_videoSettings[index > 0]; }
    uint16_t GetVideoPort(int index) const { return m_videoPorts[index > 0]; }
    void SetVideoPort(int index, uint16_t port) { m_videoPorts[index > 0] = port; }
    TAudioSettings& GetAudioInSettings() { return m_audioInSettings; }
    const TAudioSettings& GetAudioInSettings() const { return m_audioInSettings; }
    TAudioSettings& GetAudioOutSettings() { return m_audioOutSettings; }
    const TAudioSettings& GetAudioOutSettings() const { return m_audioOutSettings; }
    uint16_t GetAudioInPort() const { return m_audioInPort; }
    void SetAudioInPort(uint16_t port) { m_audioInPort = port; }
    uint16_t GetAudioOutPort() const { return m_audioOutPort; }
    void SetAudioOutPort(uint16_t port) { m_audioOutPort = port; }

    // The second stream comes from the device, or the server rebuilds it from the first.
    bool UsesSecondStream() const { return m_useSecondStream; }
    void SetUseSecondStream(bool use) { m_useSecondStream = use; }
    bool RebuildsSecondStream() const { return m_rebuildSecondStream; }
    void SetRebuildSecondStream(bool rebuild) { m_rebuildSecondStream = rebuild; }

    // With default parameters the camera keeps its own stream settings, and nothing configures it.
    bool OffersDefaultParameters() const { return m_offersDefaultParameters; }
    bool UsesDefaultParameters() const { return m_defaultParameters; }
    void SetDefaultParameters(bool use) { m_defaultParameters = use; }

    const std::array<TVideoProfile, 3>& GetVideoProfiles() const { return m_profiles; }
    int GetProfileIndex() const { return m_profileIndex; }
    void SetProfileIndex(int index) { m_profileIndex = index; }
    int GetDisplayMode() const { return m_displayMode; }
    virtual void SetDisplayMode(int mode);

    virtual void ChooseDefaultSettings();
    virtual void ValidateSettings();
    virtual void SyncFromObjects();

    // ApplySettings replaces the second streams, and SetStreamCodec the first ones (it answers whether it did), so pointers to
    // them end. A device that runs is stopped meanwhile.
    virtual void ApplySettings();
    virtual bool SetStreamCodec(int listIndex, std::string_view codec);

    void TakeOverFrom(const CQVPeriphBasic& old); // for a device fresh from the factory that replaces `old`

    // Each makes the model's object, attaches it and appends it to its list; null when the model has none.
    virtual void CreateObjects(bool allChannels);
    virtual CQVVideoBasic* CreateVideo(std::string_view /*codec*/, int /*listIndex*/) { return nullptr; }
    virtual CQVAudioBasic* CreateAudio() { return nullptr; }
    // Whether CreateAudio makes one: a model may have a microphone whose sound the driver cannot receive.
    virtual bool OffersAudioIn() const { return GetDescriptor().HasAudioIn(); }
    virtual CQVAudioSpeakerBasic* CreateAudioSpeaker() { return nullptr; }
    virtual CQVModuleIOBasic* CreateModuleIO() { return nullptr; }
    virtual CQVSIPBasic* CreateSIP() { return nullptr; }
    virtual CQVPTZBasic* CreatePTZ();

    CQVListVideoBasic* GetVideoList(int index); // null for an index other than 0 and 1
    const CQVListVideoBasic* GetVideoList(int index) const;
    CQVListAudioBasic& GetAudioList() { return m_audios; }
    // The audio-in objects that this device's RTSP streams feed: its own, or those of the device that owns its sound.
    virtual CQVListAudioBasic& GetFedAudioList() { return m_audios; }
    const CQVListAudioBasic& GetAudioList() const { return m_audios; }
    CQVListAudioSpeakerBasic& GetSpeakerList() { return m_speakers; }
    const CQVListAudioSpeakerBasic& GetSpeakerList() const { return m_speakers; }
    CQVListModuleIOBasic& GetModuleIOList() { return m_modules; }
    const CQVListModuleIOBasic& GetModuleIOList() const { return m_modules; }
    CQVListSIPBasic& GetSIPList() { return m_calls; }
    const CQVListSIPBasic& GetSIPList() const { return m_calls; }
    CQVPTZBasic* GetPTZ() const { return m_ptz.load(std::memory_order_acquire); } // the first of the list, without its lock
    CQVIODeviceConnect& GetConnectPoint() { return m_connectPoint; }

    void ClearAudioList();
    void ClearSpeakerList();
    void ClearModuleIOList();
    void ClearSIPList();
    void ClearPTZList();

    // A video server has a list of channel devices, each started and stopped as a device of its own.
    CQVListPeriphBasic* GetChildList() const { return m_children.get(); }
    CQVPeriphBasic* GetParent() const { return m_parent; }
    bool IsChannel() const { return m_isChannel; }
    bool CanIP() const { return m_canIP; }              // it is reached at an address of its own
    void CopyChannelFlags(const CQVPeriphBasic& model); // whether it is a channel, and reached at its own address
    int GetChannelIndex() const { return m_channelIndex; }
    bool IsChannelUsed(int channel) const;
    virtual CQVPeriphBasic* CreateChild(int /*channel*/) { return nullptr; }
    CQVVideoBasic* EnableChannel(int channel); // answers the channel's first stream
    virtual void RemoveChannelVideos(int channel);

    // A page that shows a preview names its stream; everybody else passes null.
    void StartDevice(CQVFluxBasic* previewStream = nullptr) final;
    void StopDevice() final;
    bool IsStarted() const { return m_started; }

    void CollectFlowStats(CQVFlowStat& total);
    bool HasVirtualCameras() const;
    void MirrorVirtualCameras(); // gives them the state of the stream that talks to the camera

    // What CQVPTZHTTP sends; empty when the model cannot do it. `video` may be null.
    virtual std::string BuildPtzMoveRequest(const TPTZMove& /*move*/, const CQVVideoBasic* /*video*/) const { return {}; }
    virtual std::string BuildPtzGotoRequest(const CQVPTZPosition&, int /*speed*/, const CQVVideoBasic*) const { return {}; }
    virtual std::string BuildPtzSetPresetRequest(const CQVPTZPosition& /*preset*/) const { return {}; }
    virtual std::string BuildPtzRemovePresetRequest(const CQVPTZPosition& /*preset*/) const { return {}; }
    virtual std::string BuildPtzPositionRequest(const CQVVideoBasic* /*video*/) const { return {}; }
    virtual void ReadPtzPositionReply(std::string_view /*reply*/, CQVPTZPosition& /*position*/) const {} // makes it valid

    // The cursor stands on the device's own branch or element (docs/formats/devices.md).
    void LoadConfig(CQVTVX& tree) { SettingsArchive::Load(tree, *this); }
    void SaveConfig(CQVTVX& tree) const { SettingsArchive::Save(tree, *this); }
    void SaveXML(CQVConfigFile& file) const { SettingsArchive::Save(file, *this); }
    void LoadXML(CQVConfigFile& file) { SettingsArchive::Load(file, *this); }
    // A load stops the device for its length, and ends by adopting what the objects loaded. An override calls this.
    virtual void Exchange(SettingsArchive& archive);

protected:
    void StopBeforeDestroy() override { StopDevice(); }

    // A driver's own keys. They follow the device's when saving, and are read ahead of them when loading, since the device's
    // objects are made from them.
    virtual void ExchangeDriverKeys(SettingsArchive& /*archive*/) {}

    // For AutoDetect, which asks the camera while the device goes on running: `adopt` writes what was detected into the
    // descriptor and the settings while every object of the device is stopped and joined, since their threads read both. The
    // objects are then rebuilt by ApplySettings, and the device runs again if it ran.
    void AdoptDetectedModel(const std::function<void()>& adopt);

    // Keeps the device stopped, and everybody from starting it, for its lifetime.
    class [[nodiscard]] Pause
    {
    public:
        explicit Pause(CQVPeriphBasic& device);
        ~Pause();

    private:
        CQVPeriphBasic& m_device;
        CQVAutoCriticalSection m_lock;
        bool m_wasStarted;
    };

    virtual void BeforeLoad() {}
    virtual void OnDisplayModeLoaded() {} // right after the stored mode is read, before any setting is checked against a list
    void StoreDisplayMode(int mode) { m_displayMode = mode; } // without the consequences of SetDisplayMode

    // For the Create operations. A video stream and an audio-in object get the device's channel index.
    CQVVideoBasic* Attach(std::unique_ptr<CQVVideoBasic> video, int listIndex);
    CQVAudioBasic* Attach(std::unique_ptr<CQVAudioBasic> audio);
    CQVAudioSpeakerBasic* Attach(std::unique_ptr<CQVAudioSpeakerBasic> speaker);
    CQVModuleIOBasic* Attach(std::unique_ptr<CQVModuleIOBasic> module);
    CQVSIPBasic* Attach(std::unique_ptr<CQVSIPBasic> call);
    CQVPTZBasic* Attach(std::unique_ptr<CQVPTZBasic> manager);

    // For CreateChild: makes `child` that channel of this server, with its connection and its capabilities, and lists it.
    CQVPeriphBasic* AttachChannel(std::unique_ptr<CQVPeriphBasic> child, int channel);
    // The same for a channel that is a model of its own: it keeps its capabilities and copies nothing of the server.
    CQVPeriphBasic* AdoptChannel(std::unique_ptr<CQVPeriphBasic> child, int channel);

    bool RebuildFirstStreams(); // in the classes that CreateVideo chooses now; they keep identity and settings

    // For constructors.
    void MakeVideoServer(const DeviceFactory& factory); // which makes the channel devices at a load
    void DropChannels();                                // the reverse, for a driver that detects a single source
    void MakeChannel(bool ownAddress = false);
    void SetOwnAddress(bool own) { m_canIP = own; }
    void SetAutoDetecting(bool detecting) { m_autoDetecting = detecting; }
    void SetOffersDefaultParameters(bool offered) { m_offersDefaultParameters = offered; }
    void SetVideoProfiles(const std::array<TVideoProfile, 3>& profiles) { m_profiles = profiles; }
    void SetInitialDisplayMode(int mode) { m_displayMode = mode; } // with nothing else that SetDisplayMode does

private:
    struct TConnection
    {
        std::string address = "000.000.000.000";
        uint16_t port = 80;
        bool passwordRequired = false;
        std::string user;
        std::string password;
        bool ssl = false;
        bool useProxy = false;
        std::string proxyRequest;
    };

    void DescribeVideoCodec(int stream, std::string_view codec);
    void DescribeAudio();
    void ValidateCodecs();
    void GiveUpSecondStream();
    void ApplyToStream(CQVVideoBasic& video);
    void StartFirstStreams(CQVFluxBasic* previewStream);
    void TakeOverObjectKinds(const CQVPeriphBasic& old);
    void TakeOverSettings(const CQVPeriphBasic& old);
    void TakeOverIdentities(const CQVPeriphBasic& old);
    void TakeOverChannels(const CQVPeriphBasic& old);
    CQVPeriphBasic* FindChannel(int channel) const;
    void AdoptChannels();
    void ExchangeConnection(SettingsArchive& archive, SettingsArchive::Order& order, bool takesAll);
    void ExchangeDetectedModel(SettingsArchive& archive);
    void ExchangeObjects(SettingsArchive& archive);
    void ExchangeChannels(SettingsArchive& archive, bool takesAll);

    CQVPeriphDescriptor m_descriptor;
    TConnection m_connection;
    bool m_autoDetecting = false;
    bool m_configured = false;

    std::array<TVideoProfile, 3> m_profiles{TVideoProfile{true, std::string(TVideoProfile::kBuiltInName)}};
    int m_profileIndex = 0;
    int m_displayMode = kNoDisplayMode;
    bool m_offersDefaultParameters = true;
    bool m_defaultParameters = false;
    bool m_useSecondStream = false;
    bool m_rebuildSecondStream = false;
    std::array<TVideoSettings, 2> m_videoSettings;
    std::array<uint16_t, 2> m_videoPorts{};
    TAudioSettings m_audioInSettings;
    TAudioSettings m_audioOutSettings;
    uint16_t m_audioInPort = 0;
    uint16_t m_audioOutPort = 0;

    std::unique_ptr<CQVListPeriphBasic> m_children;
    std::array<bool, kMaxChannels> m_channelUsed{};
    CQVPeriphBasic* m_parent = nullptr;
    bool m_isChannel = false;
    bool m_canIP = true;
    int m_channelIndex = 0;

    CQVCriticalSection m_startStop;
    std::atomic<bool> m_started{false};
    CQVGUID m_previewStream;
    CQVIODeviceConnect m_connectPoint;
    CQVListVideoBasic m_firstStreams{0};
    CQVListVideoBasic m_secondStreams{1};
    CQVListAudioBasic m_audios;
    CQVListAudioSpeakerBasic m_speakers;
    CQVListModuleIOBasic m_modules;
    CQVListSIPBasic m_calls;
    CQVListPTZBasic m_ptzManagers;
    // Its head, for a stream that asks at every frame; set again after every change of the list.
    std::atomic<CQVPTZBasic*> m_ptz{nullptr};
    void NotePTZHead() { m_ptz.store(m_ptzManagers.GetHead(), std::memory_order_release); }
};
