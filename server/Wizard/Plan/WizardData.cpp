#include "Wizard/Plan/WizardData.h"

#include "App/QVMyApp.h"
#include "App/ServerSettings.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "System/App/QVDico.h"
#include "System/Text/Format.h"

#include <set>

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

// The first streams of the devices and of their channels.
template <class Visit>
void ForEachFirstStream(const CQVListPeriphBasic& devices, const Visit& visit)
{
    for (const auto& device : devices)
    {
        if (CQVListVideoBasic* streams = device->GetVideoList(0))
        {
            for (const auto& video : *streams)
                visit(*device, *video);
        }
        if (const CQVListPeriphBasic* channels = device->GetChildList())
            ForEachFirstStream(*channels, visit);
    }
}

// Two new cameras of one model would both be "Video <model>", as one already configured may be: a name that is taken gets the
// first number that makes it free. A second stream bears the name of its first.
void NameVideosApart(const CQVListPeriphBasic& newDevices, const CQVListPeriphBasic& appDevices)
{
    std::set<std::string> taken;
    ForEachFirstStream(appDevices, [&](const CQVPeriphBasic&, const CQVVideoBasic& video) { taken.insert(video.GetName()); });
    ForEachFirstStream(newDevices, [&](CQVPeriphBasic& device, CQVVideoBasic& video) {
        const std::string base = video.GetName();
        std::string name = base;
        for (int number = 2; taken.contains(name); ++number)
            name = base + " " + std::to_string(number);
        taken.insert(name);
        if (name == base)
            return;
        video.SetName(name);
        if (CQVListVideoBasic* seconds = device.GetVideoList(1))
        {
            if (CQVVideoBasic* second = seconds->FindByGUID(video.GetGUID()))
                second->SetName(name);
        }
    });
}

template <class List>
void MoveAll(List& from, List& to)
{
    for (auto& item : from.RemoveAll())
        to.Add(std::move(item));
}

} // namespace

void FillWizardSettings(TWizardData& data, const TServerSettings& settings)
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

std::string DescribeWizardPlace(const TWizardDevice& device)
{
    const CQVPeriphInstaller::TPeriph& record = *device.record;
    if (!device.typed)
        return record.IPAddress.empty() ? record.LinkLocalAddress : record.IPAddress;
    std::string place = record.IPAddress;
    if (device.typed->port != 0)
        place += ":" + FormatUInt16(device.typed->port);
    return place + device.typed->streamPath;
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
    {
        std::string line = Translate("- Installation du périphérique ") + Quoted(device.record->Model);
        if (device.typed) // a found device is the only one at its address
            line += std::string(GetLabelSeparator()) + DescribeWizardPlace(device);
        lines.push_back(std::move(line));
    }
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
    NameVideosApart(data.NewDevices, app.GetDeviceList());
    GrantWizardRights(data.NewUsers, data.NewDevices, app.GetDeviceList(), app.GetUserRightsList());
    MoveAll<CQVList<CQVPeriphBasic>>(data.NewDevices, app.GetDeviceList());
    MoveAll(data.NewUsers, app.GetUserRightsList());
    StoreWizardSettings(data, app.GetSettings());
    app.RefreshAll();
    app.AcceptConfig();
    return app.SaveConfig();
}
