// The main window's two lists. Each keeps its own copy of the records and changes only the rows that come or go, so that the
// selection and the scroll position survive the refresh of every second. GUI thread only.
#pragma once

#include "App/QVAppStatus.h"
#include "Network/QVSocket.h"
#include "Toolkit/QVControls.h"

class CQVClientList : public CQVListView
{
public:
    using TClients = std::vector<CQVSocket::TInfos>;

    CQVClientList();

    // Appends one server's peers under its listening port: one for each address and user, and one without a user only when its
    // address has no other.
    static void AddPeers(TClients& clients, const TClients& peers, uint16_t serverPort);

    void Show(const TClients& clients); // newcomers go on top
};

// A click copies the stream's GUID, a double click opens the device's web page, and a click on a title sorts.
class CQVStreamList : public CQVListView
{
public:
    CQVStreamList();

    void Show(const std::vector<CQVAppStatus::TStreamState>& streams);

private:
    void OnDeviceColumnClick(int column);
    void Sort();

    std::optional<int> m_sortColumn;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};
