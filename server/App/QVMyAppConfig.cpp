// Defaults, loading, saving, and new identities for a configuration that was made on another server.
#include "Analyse/QVBubbleFilterAnalyseThreshold.h"
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "Network/QVPortManager.h"
#include "System/Config/SettingsArchive.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/Text.h"

namespace
{

// One tree, held by the modules, carries the configuration between the file and memory.
// LoadConfigFile reads the file into it and judges it; LoadConfig then fills the server's settings
// and the modules from it, and SaveConfig goes the other way before it writes the tree to disk.
// The server's own branch passes through the same exchange function in both directions, so that
// its keys stay the same for reading and writing. LoadConfig reads no file itself and relies on an
// earlier LoadConfigFile. RenewGUIDs works on the loaded objects, and the new identities reach the
// file with the next save.
constexpr int32_t kAcceptedApplications[] = {1, 22, 23};
constexpr SettingsArchive::TKey kServerBranch{"CONFIG"};
// CheckConfigFile and ExchangeServerSettings both use this key with the scrambling below; they
// must agree, or the check could not read the password that a save wrote.
constexpr SettingsArchive::TKey kRootPassword{"ROOTPASS"};
constexpr auto kRootPasswordScrambling = SettingsArchive::Scrambling::InTree;
constexpr std::string_view kRecoveryBranch = "RECOVERY";

// Every module that keeps a branch of the tree, in the order in which the branches are written, after the server's own.
template <class Visit>
void ForEachModuleBranch(TAppModules& modules, Visit visit)
{
    visit(modules.users);
    visit(modules.devices);
    visit(modules.analyses);
    visit(modules.mail);
    visit(modules.sms);
    visit(modules.calendars);
    visit(modules.notifyServer);
    visit(modules.tcpNotifications);
    visit(modules.httpNotifications);
    visit(modules.automaton);
    visit(modules.alarms);
    visit(modules.ftpAlerts);
    visit(modules.tills);
    visit(modules.plates);
    visit(modules.contacts);
    visit(modules.videoManager);
    visit(modules.auditLog);
    visit(modules.status);
    visit(modules.stores);
}

// A module keeps its branch with SaveTVX and LoadTVX, the device list with SaveConfig and LoadConfig, as devices do.
void SaveModule(CQVTVX& tree, auto& module)
{
    module.SaveTVX(tree);
}

// When both overloads match equally well, the plain function wins over the template, which brings
// the device list here. A list type derived from this one would match the template better and go
// there instead.
void SaveModule(CQVTVX& tree, CQVListPeriphBasic& devices)
{
    devices.SaveConfig(tree);
}

void LoadModule(CQVTVX& tree, auto& module)
{
    module.LoadTVX(tree);
}

void LoadModule(CQVTVX& tree, CQVListPeriphBasic& devices)
{
    devices.LoadConfig(tree);
}

void LoadModule(CQVTVX&, CQVAutomate&) {} // after all the others, because its links name their points

} // namespace

void CQVMyApp::SetDefaults()
{
    TAppModules& modules = *m_modules;
    m_settings = {};
    modules.root.SetPassword({});
    modules.automaton.SetStored(false);

    // The automaton's links name points and the analyses name streams, so both are emptied before
    // the devices that they refer to.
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
    // The SMS sender is the server's name without its spaces: "My Server" becomes "MyServer".
    modules.sms.SetSender(ReplaceAll(GetName(), " ", ""));
    RefreshAll();
}

// Loads the file into a tree of its own, so that the configuration in use is not disturbed. The
// first test that fails gives the answer. rootPassword may be null; otherwise it is filled after
// the last test has passed, and a refused file leaves it as it was.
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
    // Compatibility is tested from both sides: the file must not be older than the oldest that
    // this server takes, and the oldest server that its writer admits must not be newer than this
    // one. Equality passes both tests, and a file from a newer server passes if its writer still
    // admits this version.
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
    // The live tree takes the content before it is judged. After a false result it may hold a
    // refused configuration, so the caller must not go on to LoadConfig.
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
    // The writer's version is put in the tree before any branch is read, so that it is in place
    // when the modules load theirs. The result of ReadChecker is not tested, because
    // LoadConfigFile also lets a file without a mark through.
    tree.SetVersion(writer.version);
    tree.Root();

    SettingsArchive archive(tree, SettingsArchive::Direction::Load);
    ExchangeServerSettings(archive);
    ExchangeRecovery(true);
    ForEachModuleBranch(modules, [&](auto& module) { LoadModule(tree, module); });

    // The automaton's links name points, which must be listed first.
    RefreshLists();
    modules.automaton.LoadTVX(tree, modules.inputPoints, modules.outputPoints);
    RefreshAll();
    // Comes last, because references are matched by the former GUIDs: an object or a reference
    // loaded afterwards would still bear the old one.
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
            // The GUID and the port start from the current values, which a save writes and which a
            // load keeps where the branch lacks the key.
            CQVGUID guid = GetGUID();
            archive.Value({"GUID"}, guid);
            m_settings.Exchange(archive);
            std::string rootPassword = loading ? std::string() : GetRootUser().GetPassword(); // a file without one has none
            archive.Value(kRootPassword, rootPassword, kRootPasswordScrambling);
            uint16_t basePort = GetPortManager().GetBasePort();
            archive.Value({"BASE_LISTEN_PORT"}, basePort, SettingsArchive::Width::Short);
            // A save has nothing to hand back; the setters below are for values that have just
            // been read.
            if (!loading)
                return;
            SetGUID(guid);
            GetRootUser().SetPassword(rootPassword);
            GetPortManager().SetBasePort(basePort);
        },
        SettingsArchive::Placement::Replace);
}

void CQVMyApp::ExchangeRecovery(bool loading)
{
    CQVTVX& tree = m_modules->tree;
    if (loading)
    {
        // Cleared first, so that a tree without the branch also ends a recovery noted for an
        // earlier configuration.
        m_recovery = {};
        tree.Root();
        if (const auto branch = tree.ReadBranch(kRecoveryBranch))
        {
            tree.GetString("SINCE", m_recovery.since);
            tree.GetString("REFUSED", m_recovery.refused);
        }
        return;
    }
    // Deleted before the test: the tree keeps what nobody rewrites, and a recovery that has been
    // accepted would otherwise come back at the next load.
    tree.DeleteFromRoot(kRecoveryBranch);
    if (!IsConfigRecovered())
        return;
    const auto branch = tree.WriteBranch(kRecoveryBranch);
    tree.AddString("SINCE", m_recovery.since);
    tree.AddString("REFUSED", m_recovery.refused);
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
    ForEachModuleBranch(modules, [&](auto& module) { SaveModule(tree, module); });
    ExchangeRecovery(false);

    // The summary is exported even after a failed save, since it is made from the objects in
    // memory and not from the tree. The returned result speaks for the tree alone.
    const bool saved = tree.Save();
    if (!saved)
        Journal(Translate("Échec de l'enregistrement de la configuration"));
    ExportConfigXml(JoinPath(GetDataDirectory(), "config.xml"));
    return saved;
}

// Ends the recovery in memory; its branch leaves the file at the next SaveConfig. From then on
// StartStages lets the stores clean up orphans again, which is what the warning announces.
void CQVMyApp::AcceptConfig()
{
    if (!IsConfigRecovered())
        return;
    QV_WARNING("system", "the recovered configuration is accepted : recordings of streams that it lacks go at the next start");
    Journal(Translate("Configuration récupérée acceptée"), "INFO");
    m_recovery = {};
}

void CQVMyApp::RenewGUIDs()
{
    TAppModules& modules = *m_modules;
    const auto moveReferences = [&](CQVGUID from, CQVGUID to) {
        for (const auto& user : modules.users)
            user->MoveRights(from, to);
        for (const auto& filter : modules.analyses)
        {
            // The cast gives null for the other kinds of filter, which are then checked for their
            // stream alone.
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
            // The former GUID is kept before it is replaced, since it is the sole key by which the
            // references can be found. They are moved at once, object by object.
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
