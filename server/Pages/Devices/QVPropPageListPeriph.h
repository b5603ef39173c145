// The page of the device list: it adds devices, either of a model that the operator picks or among those that a search of the
// local networks found. What was found stays listed until the next search.
// The page lives on the GUI thread; the search runs on a worker of its progress dialog, which touches no widget.
#pragma once

#include "Pages/Devices/DeviceFields.h"
#include "Pages/QVMyPropertyPage.h"
#include "Periphs/Discovery/QVPeriphInstaller.h"

class CQVListPeriphBasic;
class QLabel;

class CQVPropPageListPeriph final : public CQVMyPropertyPage
{
public:
    using Search = std::function<void(CQVPeriphInstaller::Results& found)>; // runs on a worker

    explicit CQVPropPageListPeriph(const CQVListPeriphBasic& devices, Search search = SearchLocalNetworks);

    void SetObject(const CQVTreeObject& node) override;
    CQVObject* Add() override;

private:
    static void SearchLocalNetworks(CQVPeriphInstaller::Results& found);

    void OnRefresh();
    void SayOutcome(bool nothingFound, const std::string& places);
    void OnAddSelected();
    [[nodiscard]] bool CheckChoice(bool anySelected); // false once it has said what is missing
    void OnDblClkList(const QTreeWidgetItem* item);
    void MarkConfigured();

    const CQVListPeriphBasic& m_devices; // for what is added already; the installation adds through the application
    Search m_search;
    CQVListView* m_list;
    QLabel* m_outcome;
    LoginFields m_login;
};
