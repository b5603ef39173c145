#include "Wizard/Plan/WizardData.h"

#include "App/QVMyApp.h"
#include "App/ServerSettings.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "System/App/QVDico.h"
#include "System/Text/Format.h"

namespace
{

constexpr uint32_t kHoursPerDay = 24;

std::string Quoted(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

// A user needs the rights of the first streams to watch a device, and of its channels' for a video server. Steering goes with a
// PTZ manager of the device or channel itself.
void GrantViewing(CQVUserRights& user, const CQVListPeriphBasic& devices)
{
    for (const auto& device : devices)
    {
        const bool steerable = device->GetPTZ() != nullptr;
        if (const CQVListVideoBasic* streams = device->GetVideoList(0))
        {
            for (const auto& video : *streams)
            {
                for (const Right right : {Right::LiveRead, Right::Consultation, Right::Exportation})
                    user.SetRight(video->GetGUID(), right, true);
                if (steerable)
                    user.SetRight(video->GetGUID(), Right::PtzWrite, true);
            }
        }
        if (const CQVListPeriphBasic* channels = device->GetChildList())
            GrantViewing(user, *channels);
    }
}

template <class List>
void MoveAll(List& from, List& to)
{
    for (auto& item : from.RemoveAll())
        to.Add(std::move(item));
}

} // namespace

void LoadWizardSettings(TWizardData& data, const TServerSettings& settings)
{
    data.StoragePath = data.AppStoragePath = settings.storagePath;
    data.StorageDelay = data.AppStorageDelay = settings.retentionMinutes;
    data.DefineAddress = settings.wizardDefinesAddress;
    data.StartAddress.Parse(settings.wizardStartAddress);
    data.DefinePassword = settings.wizardDefinesPassword;
}

void StoreWizardSettings(const TWizardData& data, TServerSettings& settings)
{
    settings.storagePath = data.StoragePath;
    settings.retentionMinutes = data.StorageDelay;
    settings.wizardDefinesAddress = data.DefineAddress;
    settings.wizardStartAddress = data.StartAddress.ToString();
    settings.wizardDefinesPassword = data.DefinePassword;
}

bool WillPlanChangeAdapter(const CQVNetworkAdapter& adapter)
{
    return adapter.IsModified() || adapter.IsDHCP() || adapter.GetMask().IsEmpty();
}

bool DoesStorageChange(const TWizardData& data)
{
    return data.StoragePath != data.AppStoragePath || data.StorageDelay != data.AppStorageDelay;
}

std::vector<std::string> ComposeWizardSummary(const TWizardData& data)
{
    std::vector<std::string> lines{Translate("Les opérations suivantes vont être effectuées :")};
    for (const auto& adapter : data.Adapters)
    {
        if (WillPlanChangeAdapter(*adapter))
            lines.push_back(Translate("- Configuration de l'interface réseau ") + Quoted(adapter->GetName()) + ", " +
                            Translate("adresse IP fixe") + " " + adapter->GetAddress().ToString());
    }
    for (const TWizardDevice& device : data.FoundDevices)
        lines.push_back(Translate("- Installation du périphérique ") + Quoted(device.record->Model));
    for (const auto& user : data.NewUsers)
        lines.push_back(Translate("- Ajout de l'utilisateur ") + Quoted(user->GetName()));
    if (DoesStorageChange(data))
    {
        lines.push_back(Translate("- Définition du répertoire d'enregistrement ") + Quoted(data.StoragePath));
        lines.push_back("  " + DescribeRetention(data.StorageDelay).substr(std::string_view("-> ").size()));
    }
    lines.emplace_back();
    lines.push_back(Translate("Cliquez sur \"Terminer\" pour démarrer l'installation."));
    return lines;
}

std::string DescribeRetention(uint32_t minutes)
{
    if (minutes == 0)
        return Translate("-> Pas de limitation");
    const TRetentionView view = ViewRetention(minutes);
    return Translate("-> Limitation à ") + FormatUInt32(view.number) +
           Translate(view.unitHours == kHoursPerDay ? " jours" : " heures");
}

void GrantWizardRights(const CQVListUserRights& newUsers, const CQVListPeriphBasic& newDevices,
                       const CQVListPeriphBasic& appDevices, const CQVListUserRights& appUsers)
{
    for (const auto& user : newUsers)
    {
        GrantViewing(*user, newDevices);
        GrantViewing(*user, appDevices);
    }
    for (const auto& user : appUsers)
        GrantViewing(*user, newDevices);
}

bool CommitWizard(TWizardData& data, CQVMyApp& app)
{
    GrantWizardRights(data.NewUsers, data.NewDevices, app.GetDeviceList(), app.GetUserRightsList());
    MoveAll<CQVList<CQVPeriphBasic>>(data.NewDevices, app.GetDeviceList());
    MoveAll(data.NewUsers, app.GetUserRightsList());
    StoreWizardSettings(data, app.GetSettings());
    app.RefreshAll();
    return app.SaveConfig();
}
