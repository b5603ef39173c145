// What the installation wizard gathers page by page before its plan runs, and what the plan leaves for the end. The dialog owns
// one instance; its pages fill it on the window thread, then the plan reads and changes it on its own thread while every button
// that could reach it is disabled, and the window thread reads it again once the plan has ended. It has no lock.
#pragma once

#include "App/Retention.h"
#include "Network/QVNetworkAdapter.h"
#include "Periphs/Discovery/QVPeriphInstaller.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Site/QVUserRights.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CQVMyApp;
struct TServerSettings;

// A device that the operator described by its type, address and login instead of choosing it among those found. The plan adds
// it as it is: its address and password are its own already.
struct TTypedDevice
{
    PeriphType type = 0;
    uint16_t port = 0; // 0: the driver's own
    std::string user;
    std::string password;
    // For a camera whose stream the operator names, such as "/cam0"; empty leaves the driver's own.
    std::string streamPath = {};
    bool httpStream = false; // an MJPEG stream over HTTP rather than RTSP
};

// A device chosen on the search page.
struct TWizardDevice
{
    std::unique_ptr<CQVPeriphInstaller::TPeriph> record;
    bool KeepAddress = false; // the device answered at a scanned address, which it keeps
    std::optional<TTypedDevice> typed;
};

// Where a device of the wizard's list is, as its list, the summary and the report show it: its address, and for one added by
// its type also its port and stream path, which tell apart two cameras at one address.
std::string DescribeWizardPlace(const TWizardDevice& device);

struct TWizardData
{
    explicit TWizardData(const DeviceFactory& factory) : NewDevices(factory) {}

    CQVList<CQVNetworkAdapter> Adapters;     // those that the wizard may change (IMachineNetwork::ListAdapters)
    std::vector<TWizardDevice> FoundDevices; // in the order of the search page's list
    CQVListPeriphBasic NewDevices;           // made by the plan
    CQVListUserRights NewUsers;

    std::string StoragePath;   // ends with "/"
    uint32_t StorageDelay = 0; // minutes; 0 is no limit
    // The application's values when the wizard opened, which tell whether the storage changes.
    std::string AppStoragePath;
    uint32_t AppStorageDelay = 0;

    bool DefineAddress = false;
    CQVIPAddress StartAddress;
    bool DefinePassword = false;
    std::string DeviceUser; // empty: the brand's factory user
    std::string DevicePassword;

    std::string InstallReport; // the summary and the plan's report, each line ended by CR LF
};

// The working copies of the settings, as the wizard opens, and written back as it finishes.
void FillWizardSettings(TWizardData& data, const TServerSettings& settings);
void StoreWizardSettings(const TWizardData& data, TServerSettings& settings);

// Whether the plan will change the adapter: modified, on DHCP, or without a mask. The summary lists exactly these.
bool WillPlanChangeAdapter(const CQVNetworkAdapter& adapter);
bool DoesStorageChange(const TWizardData& data);

// The summary that the last page shows before the plan, one line each, translated.
std::vector<std::string> ComposeWizardSummary(const TWizardData& data);

// The plan's result line for a retention: "-> Pas de limitation", or "-> Limitation à 30 jours", translated.
std::string DescribeRetention(uint32_t minutes);

// Every user of `newUsers` gets live-read, consultation and exportation, and PTZ steering on a device with PTZ, on the first
// streams of every new and every configured device and of their channels; every user of `appUsers` the same on the new devices
// only. No audio right.
void GrantWizardRights(const CQVListUserRights& newUsers, const CQVListPeriphBasic& newDevices,
                       const CQVListPeriphBasic& appDevices, const CQVListUserRights& appUsers);

// What "Fermer" commits: the rights, the new devices and users moved into the application, the settings, a refresh and a save.
// False when the save failed.
[[nodiscard]] bool CommitWizard(TWizardData& data, CQVMyApp& app);
