// Defaults, loading, saving, and new identities for a configuration that was made on another server.
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "Bubble/Filters/Analyse/QVBubbleFilterAnalyseThreshold.h"
#include "Network/QVPortManager.h"
#include "System/Config/SettingsArchive.h"
#include "System/NativeText.h"
#include "System/Text/Text.h"

namespace
{

constexpr int32_t kAcceptedApplications[] = {1, 22, 23};
constexpr SettingsArchive::TKey kServerBranch{"CONFIG"};
constexpr SettingsArchive::TKey kRootPassword{"ROOTPASS"};
constexpr auto kRootPasswordScrambling = SettingsArchive::Scrambling::InTree;

} // namespace

void CQVMyApp::SetDefaults()
{
    TAppModules& modules = *m_modules;
    m_settings = {};
    modules.root.SetPassword({});
    modules.automaton.SetStored(false);

    modules.automaton.Clear();
    modules.analyses.Clear();
    modules.devices.Clear();
    modules.users.DeleteAll();
    modules.calendars.DeleteAll();
    modules.contacts.DeleteAll();
    modules.plates.DeleteAll();
    modules.tills.DeleteAll();
    modules.alarms.DeleteAll();
    modules.ftpAlerts.DeleteAll();
    modules.notifyServer.SetDefaults();
    modules.tcpNotifications.DeleteAll();
    modules.httpNotifications.DeleteAll();

    modules.mail.Reset();
    modules.mail.SetDefaultSender(GetName());
    modules.sms.Reset();
    modules.sms.SetSender(ReplaceAll(GetName(), " ", ""));
    RefreshAll();
}

ConfigCheck CQVMyApp::CheckConfigFile(std::string_view directory, std::string_view name, std::string* rootPassword) const
{
    CQVTVX tree;
    TIdentity writer;
    if (!tree.Load(directory, name) || !ReadChecker(tree, writer))
        return ConfigCheck::Unreadable;
    if (std::ranges::count(kAcceptedApplications, writer.identifier) == 0)
        return ConfigCheck::OtherApplication;
    if (writer.brand != GetBrand())
        return ConfigCheck::OtherBrand;
    if (writer.version.IsOlderThan(GetMinimalVersionUpdate()) || writer.minimalVersionUpdate.IsNewerThan(GetVersion()))
        return ConfigCheck::OtherVersion;
    tree.Root();
    if (rootPassword)
    {
        SettingsArchive archive(tree, SettingsArchive::Direction::Load);
        archive.Section(kServerBranch, [&] { archive.Value(kRootPassword, *rootPassword, kRootPasswordScrambling); });
    }
    return ConfigCheck::Valid;
}

// A file that loads but bears no mark is accepted, and so is a missing one.
bool CQVMyApp::LoadConfigFile(std::string_view directory, std::string_view name)
{
    if (!m_modules->tree.Load(directory, name))
        return false;
    const ConfigCheck check = CheckConfigFile(directory, name);
    return check == ConfigCheck::Valid || check == ConfigCheck::Unreadable;
}

void CQVMyApp::LoadConfig(bool renewGUIDs)
{
    TAppModules& modules = *m_modules;
    CQVTVX& tree = modules.tree;
    Journal(Translate("Chargement configuration"), "INFO");
    TIdentity writer;
    tree.Root();
    ReadChecker(tree, writer);
    tree.SetVersion(writer.version);
    tree.Root();

    SettingsArchive archive(tree, SettingsArchive::Direction::Load);
    ExchangeServerSettings(archive);
    modules.users.LoadTVX(tree);
    modules.devices.LoadConfig(tree);
    modules.videoManager.LoadTVX(tree);
    modules.analyses.LoadTVX(tree);
    modules.mail.LoadTVX(tree);
    modules.sms.LoadTVX(tree);
    modules.calendars.LoadTVX(tree);
    modules.notifyServer.LoadTVX(tree);
    modules.tcpNotifications.LoadTVX(tree);
    modules.httpNotifications.LoadTVX(tree);
    modules.tills.LoadTVX(tree);
    modules.plates.LoadTVX(tree);
    modules.contacts.LoadTVX(tree);
    modules.status.LoadTVX(tree);
    modules.alarms.LoadTVX(tree);
    modules.ftpAlerts.LoadTVX(tree);
    modules.stores.LoadTVX(tree);
    modules.auditLog.LoadTVX(tree);

    // The automaton's links name points, which must be listed first.
    RefreshLists();
    modules.automaton.LoadTVX(tree, modules.inputPoints, modules.outputPoints);
    RefreshAll();
    if (renewGUIDs)
        RenewGUIDs();
}

// The server's identity, its settings, the root password and the first port of its listeners. The tree is their only form.
void CQVMyApp::ExchangeServerSettings(SettingsArchive& archive)
{
    const bool loading = archive.IsLoading();
    archive.Section(
        kServerBranch,
        [&] {
            CQVGUID guid = GetGUID();
            archive.Value({"GUID"}, guid);
            m_settings.Exchange(archive);
            std::string rootPassword = loading ? std::string() : GetRootUser().GetPassword(); // a file without one has none
            archive.Value(kRootPassword, rootPassword, kRootPasswordScrambling);
            uint16_t basePort = GetPortManager().GetBasePort();
            archive.Value({"BASE_LISTEN_PORT"}, basePort, SettingsArchive::Width::Short);
            if (!loading)
                return;
            SetGUID(guid);
            GetRootUser().SetPassword(rootPassword);
            GetPortManager().SetBasePort(basePort);
        },
        SettingsArchive::Placement::Replace);
}

// Branches that no module writes stay in the tree as they were loaded.
bool CQVMyApp::SaveConfig()
{
    TAppModules& modules = *m_modules;
    CQVTVX& tree = modules.tree;
    tree.Root();
    WriteChecker(tree);
    tree.Root();

    SettingsArchive archive(tree, SettingsArchive::Direction::Save);
    ExchangeServerSettings(archive);
    modules.users.SaveTVX(tree);
    modules.devices.SaveConfig(tree);
    modules.analyses.SaveTVX(tree);
    modules.mail.SaveTVX(tree);
    modules.sms.SaveTVX(tree);
    modules.calendars.SaveTVX(tree);
    modules.notifyServer.SaveTVX(tree);
    modules.tcpNotifications.SaveTVX(tree);
    modules.httpNotifications.SaveTVX(tree);
    modules.automaton.SaveTVX(tree);
    modules.alarms.SaveTVX(tree);
    modules.ftpAlerts.SaveTVX(tree);
    modules.tills.SaveTVX(tree);
    modules.plates.SaveTVX(tree);
    modules.contacts.SaveTVX(tree);
    tree.DeleteBranch("VIDEO_MANAGER");
    modules.auditLog.SaveTVX(tree);
    modules.status.SaveTVX(tree);
    modules.stores.SaveTVX(tree);

    const bool saved = tree.Save();
    if (!saved)
        Journal(Translate("Echec de l'enregistrement de la configuration"));
    ExportConfigXml(JoinPath(GetDataDirectory(), "config.xml"));
    return saved;
}

void CQVMyApp::RenewGUIDs()
{
    TAppModules& modules = *m_modules;
    const auto moveReferences = [&](CQVGUID from, CQVGUID to) {
        for (const auto& user : modules.users)
            user->MoveRights(from, to);
        for (const auto& filter : modules.analyses)
        {
            auto* recorder = dynamic_cast<CQVBubbleFilterAnalyseRecorder*>(filter.get());
            if (recorder && recorder->GetConditionGUID() == from)
                recorder->SetCondition(to);
            if (filter->GetStreamGUID() == from)
                filter->SetStream(to);
        }
        modules.automaton.MoveReferences(from, to);
    };
    const auto renewEach = [&](const auto& objects) {
        for (const auto& object : objects)
        {
            const CQVGUID former = object->GetGUID();
            object->SetGUID(NewGUID());
            moveReferences(former, object->GetGUID());
        }
    };

    RefreshAll();
    SetGUID(NewGUID());
    renewEach(modules.users);
    renewEach(m_videos);
    renewEach(m_audioInputs);
    renewEach(m_audioOutputs);
    renewEach(modules.allPoints);
    renewEach(modules.calendars);
    renewEach(modules.contacts);
    modules.auditLog.NewGUID();
    RefreshAll();
}
