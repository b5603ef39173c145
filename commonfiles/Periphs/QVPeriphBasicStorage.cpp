#include "Periphs/QVListPeriphBasic.h"
#include "System/Config/SettingsArchive.h"

namespace
{

std::string TreeKeyOfChannel(int channel)
{
    return "VOIE" + std::to_string(channel);
}

std::string XmlKeyOfChannel(int channel)
{
    return "use-channel-" + std::to_string(channel);
}

template <class List, class Source>
void Load(List& list, CQVTVX& tree, Source&& source)
{
    list.LoadTVX(tree, source);
}

template <class List, class Source>
void Load(List& list, CQVConfigFile& file, Source&& source)
{
    list.LoadXML(file, source);
}

} // namespace

// The PTZ managers come last: their steps name streams.
template <class Config>
void CQVPeriphBasic::LoadObjects(Config& config)
{
    Load(m_firstStreams, config, *this);
    Load(m_secondStreams, config, *this);
    Load(m_audios, config, [this] { return CreateAudio(); });
    Load(m_modules, config, [this] { return CreateModuleIO(); });
    Load(m_speakers, config, [this] { return CreateAudioSpeaker(); });
    Load(m_calls, config, [this] { return CreateSIP(); });
    Load(m_ptzManagers, config, [this] { return CreatePTZ(); });
}

void CQVPeriphBasic::SaveConfig(CQVTVX& tree) const
{
    tree.AddInt("TYPE", m_descriptor.identity.type);
    tree.AddInt("VIDEO_PROFIL", m_profileIndex);
    tree.AddString("IP", m_connection.address);
    tree.AddInt("PORT", m_connection.port);
    tree.AddInt("USE_SSL", m_connection.ssl);
    tree.AddInt("USE_PROXY", m_connection.useProxy);
    tree.AddString("PROXY_REQUEST", m_connection.proxyRequest);
    tree.AddInt("DEFAUT_PARAMS", m_defaultParameters);
    tree.AddInt("USE_FLUX_1", m_useSecondStream);
    tree.AddInt("REMAKE_FLUX_1", m_rebuildSecondStream);
    tree.AddInt("PWD_REQUIRED", m_connection.passwordRequired);
    if (m_connection.passwordRequired)
    {
        tree.AddString("USER", m_connection.user);
        tree.AddString("PASSWORD", m_connection.password, kScrambled);
    }
    tree.AddInt("MODE", m_displayMode);
    if (const auto branch = tree.WriteBranch("IO"))
        m_connectPoint.SaveTVX(tree);
    const auto save = [&](const auto&... lists) { (lists.SaveTVX(tree), ...); };
    save(m_firstStreams, m_secondStreams, m_audios, m_modules, m_speakers, m_calls, m_ptzManagers);
    if (m_isChannel)
        tree.AddInt("INDEX", m_channelIndex);
    if (m_children)
    {
        for (int channel = 0; channel < kMaxChannels; ++channel)
            tree.AddInt(TreeKeyOfChannel(channel), m_channelUsed[channel]);
        m_children->SaveConfig(tree);
    }
    if (m_autoDetecting)
        SaveDetectedModel(tree);
    SettingsArchive driverKeys(tree, SettingsArchive::Direction::Save);
    const_cast<CQVPeriphBasic&>(*this).ExchangeDriverKeys(driverKeys);
}

void CQVPeriphBasic::SaveDetectedModel(CQVTVX& tree) const
{
    tree.AddInt("CONFIGURED", m_configured);
    if (!m_configured)
        return;
    tree.AddString("CONFIG_TYPENAME", m_descriptor.identity.name);
    tree.AddInt("CONFIG_SOUSPERIPH", m_isChannel);
    tree.AddInt("CONFIG_CANIP", m_canIP);
    CQVBuffer blob;
    m_descriptor.SaveBlob(blob);
    tree.AddBinary("DESCRIPTOR", blob);
}

void CQVPeriphBasic::LoadDetectedModel(CQVTVX& tree)
{
    tree.GetInt("CONFIGURED", m_configured);
    if (!m_configured)
        return;
    tree.GetString("CONFIG_TYPENAME", m_descriptor.identity.name);
    tree.GetInt("CONFIG_SOUSPERIPH", m_isChannel);
    tree.GetInt("CONFIG_CANIP", m_canIP);
    if (CQVBuffer blob; tree.GetBinary("DESCRIPTOR", blob))
        m_descriptor.LoadBlob(blob);
}

void CQVPeriphBasic::LoadConfig(CQVTVX& tree)
{
    SettingsArchive driverKeys(tree, SettingsArchive::Direction::Load);
    ExchangeDriverKeys(driverKeys);
    const Pause pause(*this);
    BeforeLoad();
    tree.GetInt("VIDEO_PROFIL", m_profileIndex);
    tree.GetString("IP", m_connection.address);
    tree.GetInt("PORT", m_connection.port);
    tree.GetInt("USE_SSL", m_connection.ssl);
    tree.GetInt("USE_PROXY", m_connection.useProxy);
    tree.GetString("PROXY_REQUEST", m_connection.proxyRequest);
    tree.GetInt("DEFAUT_PARAMS", m_defaultParameters);
    tree.GetInt("PWD_REQUIRED", m_connection.passwordRequired);
    if (m_connection.passwordRequired)
    {
        tree.GetString("USER", m_connection.user);
        tree.GetString("PASSWORD", m_connection.password, kScrambled);
    }
    tree.GetInt("MODE", m_displayMode);
    OnDisplayModeLoaded();
    if (m_autoDetecting)
        LoadDetectedModel(tree);
    if (m_isChannel)
        tree.GetInt("INDEX", m_channelIndex); // ahead of the objects, which take it as their channel

    ChooseDefaultSettings();
    tree.GetInt("USE_FLUX_1", m_useSecondStream);
    tree.GetInt("REMAKE_FLUX_1", m_rebuildSecondStream);
    if (const auto branch = tree.ReadBranch("IO"))
        m_connectPoint.LoadTVX(tree);
    LoadObjects(tree);
    if (m_children)
    {
        for (int channel = 0; channel < kMaxChannels; ++channel)
            tree.GetInt(TreeKeyOfChannel(channel), m_channelUsed[channel]);
        m_children->LoadConfig(tree);
        AdoptChannels();
    }
    SyncFromObjects();
}

void CQVPeriphBasic::SaveXML(CQVConfigFile& file) const
{
    file.AddUInt("type", m_descriptor.identity.type);
    file.AddString("typename", m_descriptor.identity.name);
    file.AddString("address", m_connection.address);
    file.AddUShort("port", m_connection.port);
    file.AddInt("authentification", m_connection.passwordRequired);
    if (m_connection.passwordRequired)
    {
        file.AddString("user", m_connection.user);
        file.AddString("password", m_connection.password, kScrambled);
    }
    file.AddInt("ssl", m_connection.ssl);
    file.AddInt("proxy", m_connection.useProxy);
    file.AddString("proxy-request", m_connection.proxyRequest);
    file.AddInt("default-parameters", m_defaultParameters);
    file.AddInt("use-second-stream", m_useSecondStream);
    file.AddInt("rebuild-second-stream", m_rebuildSecondStream);
    file.AddInt("profil", m_profileIndex);
    if (m_descriptor.HasDisplayModes())
        file.AddInt("display-mode", m_displayMode);
    if (m_autoDetecting)
        file.AddInt("configured", m_configured);
    if (m_autoDetecting && m_configured)
    {
        const auto node = file.WriteNode("descriptor");
        m_descriptor.SaveXML(file);
    }
    file.AddInt("can-ip", m_canIP);
    file.AddInt("ischannel", m_isChannel);
    if (m_isChannel)
        file.AddInt("channel", m_channelIndex);
    if (m_children)
    {
        for (int channel = 0; channel < kMaxChannels; ++channel)
            file.AddInt(XmlKeyOfChannel(channel), m_channelUsed[channel]);
        m_children->SaveXML(file);
    }
    const auto save = [&](const auto&... lists) { (lists.SaveXML(file), ...); };
    save(m_firstStreams, m_secondStreams, m_audios, m_modules, m_speakers, m_calls, m_ptzManagers);
    {
        const auto node = file.WriteNode("io");
        m_connectPoint.SaveXML(file);
    }
    SettingsArchive driverKeys(file, SettingsArchive::Direction::Save);
    const_cast<CQVPeriphBasic&>(*this).ExchangeDriverKeys(driverKeys);
}

void CQVPeriphBasic::LoadXML(CQVConfigFile& file)
{
    SettingsArchive driverKeys(file, SettingsArchive::Direction::Load);
    ExchangeDriverKeys(driverKeys);
    const Pause pause(*this);
    BeforeLoad();
    file.GetUInt("type", m_descriptor.identity.type);
    file.GetString("typename", m_descriptor.identity.name);
    file.GetString("address", m_connection.address);
    file.GetUShort("port", m_connection.port);
    file.GetInt("authentification", m_connection.passwordRequired);
    file.GetString("user", m_connection.user);
    file.GetString("password", m_connection.password, kScrambled);
    file.GetInt("ssl", m_connection.ssl);
    file.GetInt("proxy", m_connection.useProxy);
    file.GetString("proxy-request", m_connection.proxyRequest);
    file.GetInt("default-parameters", m_defaultParameters);
    file.GetInt("profil", m_profileIndex);
    file.GetInt("display-mode", m_displayMode);
    OnDisplayModeLoaded();
    if (m_autoDetecting)
    {
        file.GetInt("configured", m_configured);
        if (const auto node = file.ReadNode("descriptor"))
            m_descriptor.LoadXML(file);
    }

    ChooseDefaultSettings();
    file.GetInt("use-second-stream", m_useSecondStream);
    file.GetInt("rebuild-second-stream", m_rebuildSecondStream);
    file.GetInt("can-ip", m_canIP);
    file.GetInt("ischannel", m_isChannel);
    file.GetInt("channel", m_channelIndex);
    for (int channel = 0; channel < kMaxChannels; ++channel)
        file.GetInt(XmlKeyOfChannel(channel), m_channelUsed[channel]);
    if (m_children)
    {
        m_children->LoadXML(file);
        AdoptChannels();
    }
    LoadObjects(file);
    if (const auto node = file.ReadNode("io"))
        m_connectPoint.LoadXML(file);
    SyncFromObjects();
}
