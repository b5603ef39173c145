// The dialog through which new devices enter the configuration. It shows one row for each, lets those that can do so identify
// themselves, adds and journals them, and closes by itself unless there is something to report. It cannot be closed before.
// A device is in no list yet while a worker identifies it.
// The dialog lives on the GUI thread; a device identifies itself on a worker of RunOnWorker, which touches no widget.
#pragma once

#include "Pages/Devices/DeviceFields.h"
#include "Periphs/Discovery/QVPeriphInstaller.h"
#include "Toolkit/QVDialog.h"

class CQVMyApp;
class CQVPeriphBasic;

struct TInstallOrder
{
    static constexpr PeriphType kNoType = UINT32_MAX;

    PeriphType type = kNoType;
    int quantity = 1;
    std::string address;
    bool incrementAddress = false;
    uint16_t port = 0;
    bool incrementPort = false;
    TInstallLogin login = {};
    std::string streamPath = {}; // for a camera whose stream the operator names; empty: the driver's own
    bool httpStream = false;
};

class CQVDialInstall final : public CQVDialog
{
public:
    CQVDialInstall(CQVMyApp& app, QWidget* parent);
    ~CQVDialInstall() override;

    // One of the two, before DoModal.
    void SetupByType(const TInstallOrder& order);
    void SetupFromList(const std::vector<const CQVPeriphInstaller::TPeriph*>& found, const TInstallLogin& login);

    CQVPeriphBasic* GetFirstAdded() const { return m_firstAdded; }

    void done(int result) override;

private:
    struct TRow
    {
        QTreeWidgetItem* item;
        std::unique_ptr<CQVPeriphBasic> device; // null when no driver knows it
    };

    void AddRow(std::unique_ptr<CQVPeriphBasic> device, std::string_view unknownModel, std::string_view address, uint16_t port,
                const TInstallLogin& login);
    void InstallAll();
    void Install(TRow& row);
    void Finish();

    CQVMyApp& m_app;
    CQVListView* m_list;
    QLabel* m_summary;
    QPushButton* m_close;
    std::vector<TRow> m_rows;
    CQVPeriphBasic* m_firstAdded = nullptr;
    bool m_allChannels = false;
    bool m_notRecognised = false;
    bool m_autoConfigurationFailed = false;
};
