// The keys of a device (docs/formats/devices.md). The two forms keep them in orders of their own; a load reads them in the order
// below, where each comes before the step that needs it.
#include "Periphs/QVListPeriphBasic.h"

#include <optional>

namespace
{

// The places of the device's parts among the keys of each form.
namespace Place
{
constexpr SettingsArchive::TPlace kType{1, 1};
constexpr SettingsArchive::TPlace kTypeName{1, 2}; // the tree keeps it with the detected model
constexpr SettingsArchive::TPlace kAddress{3, 3};
constexpr SettingsArchive::TPlace kPassword{6, 4};
constexpr SettingsArchive::TPlace kTransport{4, 5};
constexpr SettingsArchive::TPlace kSecondStream{5, 6};
constexpr SettingsArchive::TPlace kProfile{2, 7};
constexpr SettingsArchive::TPlace kDisplayMode{7, 8};
constexpr SettingsArchive::TPlace kDetectedModel{12, 9};
constexpr SettingsArchive::TPlace kChannelFlags{12, 10}; // the tree keeps them with the detected model
constexpr SettingsArchive::TPlace kChannelIndex{10, 11};
constexpr SettingsArchive::TPlace kChannels{11, 12};
constexpr SettingsArchive::TPlace kObjects{9, 13};
constexpr SettingsArchive::TPlace kConnectPoint{8, 14};
constexpr SettingsArchive::TPlace kDriverKeys{13, 15};
} // namespace Place

std::string TreeKeyOfChannel(int channel)
{
    return "VOIE" + std::to_string(channel);
}

std::string XmlKeyOfChannel(int channel)
{
    return "use-channel-" + std::to_string(channel);
}

} // namespace

// A driver's own keys are read first, since the device's objects are made from them. The XML copy's load takes some keys whatever
// the flag that decides whether they are saved.
void CQVPeriphBasic::Exchange(SettingsArchive& archive)
{
    const bool loading = archive.IsLoading();
    const bool takesAll = loading && archive.IsXml();
    std::optional<Pause> pause;
    SettingsArchive::Order order(archive);
    order.Part(Place::kDriverKeys, [&] { ExchangeDriverKeys(archive); });
    if (loading)
    {
        pause.emplace(*this);
        BeforeLoad();
    }
    // The tree's type chose the driver, and stays the driver's.
    order.Part(Place::kType, [&] { archive.Value({loading ? "" : "TYPE", "type"}, m_descriptor.identity.type); });
    order.Part(Place::kTypeName, [&] { archive.Value({"", "typename"}, m_descriptor.identity.name); });
    order.Part(Place::kProfile, [&] { archive.Value({"VIDEO_PROFIL", "profil"}, m_profileIndex); });
    ExchangeConnection(archive, order, takesAll);
    // The XML copy has a display mode only for a model that has them.
    order.Part(Place::kDisplayMode, [&] {
        archive.Value({"MODE", loading || m_descriptor.HasDisplayModes() ? "display-mode" : ""}, m_displayMode);
    });
    if (loading)
        OnDisplayModeLoaded();
    order.Part(Place::kDetectedModel, [&] { ExchangeDetectedModel(archive); });
    // Ahead of the objects, which take it as their channel, and of the defaults, which may depend on it.
    order.Part(Place::kChannelIndex, [&] {
        if (m_isChannel || takesAll)
            archive.Value({"INDEX", "channel"}, m_channelIndex);
    });

    if (loading)
        ChooseDefaultSettings();
    order.Part(Place::kSecondStream, [&] {
        archive.Value({"USE_FLUX_1", "use-second-stream"}, m_useSecondStream);
        archive.Value({"REMAKE_FLUX_1", "rebuild-second-stream"}, m_rebuildSecondStream);
    });
    order.Part(Place::kChannelFlags, [&] {
        archive.Value({"", "can-ip"}, m_canIP);
        archive.Value({"", "ischannel"}, m_isChannel);
    });
    order.Part(Place::kConnectPoint, [&] { archive.Section({"IO", "io"}, [&] { archive.Object(m_connectPoint); }); });
    order.Part(Place::kObjects, [&] { ExchangeObjects(archive); });
    order.Part(Place::kChannels, [&] { ExchangeChannels(archive, takesAll); });
    if (loading)
        SyncFromObjects();
}

void CQVPeriphBasic::ExchangeConnection(SettingsArchive& archive, SettingsArchive::Order& order, bool takesAll)
{
    // The parts run when the order ends, after this function has returned.
    order.Part(Place::kAddress, [this, &archive] {
        archive.Value({"IP", "address"}, m_connection.address);
        archive.Value({"PORT", "port"}, m_connection.port);
    });
    order.Part(Place::kTransport, [this, &archive] {
        archive.Value({"USE_SSL", "ssl"}, m_connection.ssl);
        archive.Value({"USE_PROXY", "proxy"}, m_connection.useProxy);
        archive.Value({"PROXY_REQUEST", "proxy-request"}, m_connection.proxyRequest);
        archive.Value({"DEFAUT_PARAMS", "default-parameters"}, m_defaultParameters);
    });
    order.Part(Place::kPassword, [this, &archive, takesAll] {
        archive.Value({"PWD_REQUIRED", "authentification"}, m_connection.passwordRequired);
        if (!m_connection.passwordRequired && !takesAll)
            return;
        archive.Value({"USER", "user"}, m_connection.user);
        archive.Value({"PASSWORD", "password"}, m_connection.password, SettingsArchive::Scrambling::InBoth);
    });
}

// The tree keeps the model's name and channel flags with what was detected; the XML copy takes a descriptor whenever it has one.
void CQVPeriphBasic::ExchangeDetectedModel(SettingsArchive& archive)
{
    if (!m_autoDetecting)
        return;
    archive.Value({"CONFIGURED", "configured"}, m_configured);
    if (!m_configured && !(archive.IsLoading() && archive.IsXml()))
        return;
    archive.Value({"CONFIG_TYPENAME", ""}, m_descriptor.identity.name);
    archive.Value({"CONFIG_SOUSPERIPH", ""}, m_isChannel);
    archive.Value({"CONFIG_CANIP", ""}, m_canIP);
    archive.Section({"", "descriptor"}, [&] { archive.Object(m_descriptor); });
}

// The PTZ managers come last: their steps name streams.
void CQVPeriphBasic::ExchangeObjects(SettingsArchive& archive)
{
    m_firstStreams.Exchange(archive, *this);
    m_secondStreams.Exchange(archive, *this);
    m_audios.Exchange(archive, [this] { return CreateAudio(); });
    m_modules.Exchange(archive, [this] { return CreateModuleIO(); });
    m_speakers.Exchange(archive, [this] { return CreateAudioSpeaker(); });
    m_calls.Exchange(archive, [this] { return CreateSIP(); });
    if (archive.IsLoading())
        m_ptz = nullptr; // the load empties the list first
    m_ptzManagers.Exchange(archive, [this] { return CreatePTZ(); });
    NotePTZHead();
}

void CQVPeriphBasic::ExchangeChannels(SettingsArchive& archive, bool takesAll)
{
    if (!m_children && !takesAll)
        return;
    for (int channel = 0; channel < kMaxChannels; ++channel)
    {
        const std::string treeKey = TreeKeyOfChannel(channel);
        const std::string xmlKey = XmlKeyOfChannel(channel);
        archive.Value({treeKey, xmlKey}, m_channelUsed[channel]);
    }
    if (!m_children)
        return;
    archive.Object(*m_children);
    if (archive.IsLoading())
        AdoptChannels();
}
