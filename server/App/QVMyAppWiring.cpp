// The refresh: nothing that links one module to another is stored, so all of it is rebuilt here after every change. The
// pipelines of the cameras and microphones are wired beside them (Pipeline/QVVideoManager.cpp).
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "Network/QVPortManager.h"
#include "System/Log.h"
#include "System/Text/Format.h"

#include <map>

namespace
{

// The target gets raw pointers in the order of the source and does not own them, so they are valid
// only while the source list keeps its items.
template <class Item, class List>
void AppendListItems(std::vector<Item*>& target, const List& source)
{
    for (const auto& item : source)
        target.push_back(item.get());
}

class PointLister
{
public:
    explicit PointLister(TAppModules& modules) : m_modules(modules) {}

    // The direction of the point alone decides the list, so callers pass inputs and outputs alike.
    void Add(CQVIOBasic& point) { (point.IsInput() ? m_modules.inputPoints : m_modules.outputPoints).Add(&point); }

    void Add(CQVIOBasic& point, const CQVObject& owner)
    {
        point.SetOwnerGUID(owner.GetGUID());
        Add(point);
    }

    template <class Streams>
    void AddConnections(const Streams& streams)
    {
        for (CQVFluxBasic* stream : streams)
            Add(stream->GetConnectionPoint(), *stream->GetPeriph());
    }

    // A contact without a name is not in use.
    void AddModule(CQVModuleIOBasic& module)
    {
        Add(module.GetConnectionPoint(), *module.GetPeriph());
        for (const auto& point : module.GetPoints())
        {
            // An unnamed contact still gets its owner's GUID; it only stays out of the lists.
            point->SetOwnerGUID(module.GetPeriph()->GetGUID());
            if (!point->GetName().empty())
                Add(*point);
        }
    }

    void AddDeviceOutputs(CQVPeriphBasic& device)
    {
        Add(device.GetConnectPoint(), device);
        if (CQVPTZBasic* ptz = device.GetPTZ())
        {
            for (const auto& preset : ptz->GetPositionList())
                Add(preset->GetIO(), device);
            for (const auto& tour : ptz->GetTourList())
                Add(tour->GetIO(), device);
        }
    }

    template <class List>
    void AddPointOfEach(const List& owners)
    {
        for (const auto& owner : owners)
            Add(owner->GetIO());
    }

    // `device` may be null.
    template <class Source>
    void AddNumberedPoints(Source& source, const CQVPeriphBasic* device)
    {
        // The first null ends the walk, so a source has to number its points from 0 without gaps;
        // a point after a gap would not be listed.
        for (int index = 0; CQVIOBasic* point = source.GetIO(index); ++index)
            device ? Add(*point, *device) : Add(*point);
    }

private:
    TAppModules& m_modules;
};

// Reserves the listening ports in the order of their owners, and moves a port that an earlier owner has to the next one that is
// neither reserved nor held by another program: a port that the server chooses must not stop its start. Each move is said once,
// with both owners, since the owner keeps the port that it was given and has no reason to move again.
class ListeningPorts
{
public:
    // Bounds the probing: after 100 moves the port reserved last is kept, even if another program
    // holds it.
    static constexpr int kMovesPastBusyPorts = 100;

    // Reservations left from the previous refresh are dropped first, else an owner would find its
    // own port taken and move up at each refresh.
    explicit ListeningPorts(CQVPortManager& ports) : m_ports(ports) { m_ports.ReleaseListening(); }

    // Changes `port` in place. With 80 already reserved, a second owner of 80 gets 81; if another
    // program holds 81, the loop goes on to 82. A port granted as wanted is not probed, only one
    // that was chosen here.
    void Reserve(const std::string& owner, uint16_t& port)
    {
        const uint16_t wanted = port;
        port = m_ports.ReserveListeningFrom(wanted);
        for (int moves = 0; port != wanted && port != 0 && moves < kMovesPastBusyPorts && !CQVPortManager::IsTCPPortFree(port);
             ++moves)
        {
            const uint16_t busy = port;
            // After 65535 the search goes on from 1, as no port number can hold 65536. The busy
            // port is still reserved during this call, so it cannot be handed out again.
            port = m_ports.ReserveListeningFrom(busy == UINT16_MAX ? 1 : busy + 1);
            m_ports.Release(busy);
        }
        if (port != wanted)
        {
            // The map knows just the owners that came through this object, so a port reserved
            // elsewhere has no name to show.
            const auto earlier = m_owners.find(wanted);
            QV_WARNING("system", "%s and %s have the port %d : %s listens on %d", owner.c_str(),
                       earlier != m_owners.end() ? earlier->second.c_str() : "another part of the server", wanted, owner.c_str(),
                       port);
        }
        m_owners.emplace(port, owner);
    }

private:
    CQVPortManager& m_ports;
    std::map<uint16_t, std::string> m_owners;
};

} // namespace

void CQVMyApp::RefreshLists()
{
    if (IsRunning())
        return;
    // The unit lists come first: BindModules wires the cameras and microphones found in them, and
    // RebuildPointLists walks them for connection points.
    RebuildUnitLists();
    BindModules();

    // Each disk in use has a point, and the history of each point may have a store: hence the two rounds.
    RebuildPointLists();
    WireStores();
    RebuildPointLists();
    WireStores();

    m_modules->analyses.BindPoints(GetAllIOPoints());
    RebuildCollectors();
    m_modules->status.Prepare(*this);
}

void CQVMyApp::RefreshAll()
{
    if (IsRunning())
        return;
    // CheckTours needs current units, so they are listed here although RefreshLists lists them
    // again.
    RebuildUnitLists();
    for (const CQVPeriphBasic* unit : m_units)
    {
        if (CQVPTZBasic* ptz = unit->GetPTZ())
            ptz->CheckTours();
    }
    RefreshLists();
    m_modules->automaton.DropDeadLinks();
    CheckUserRights();
}

void CQVMyApp::RebuildUnitLists()
{
    m_units.clear();
    m_videos.clear();
    m_audioInputs.clear();
    m_audioOutputs.clear();
    m_ioModules.clear();

    for (const auto& device : GetDeviceList())
    {
        device->ApplySettings();
        m_units.push_back(device.get());
        // Channels follow their device directly, one level deep, and then count as units: the loop
        // below collects their streams as well.
        if (const CQVListPeriphBasic* channels = device->GetChildList())
            AppendListItems(m_units, *channels);
    }
    for (const CQVPeriphBasic* unit : m_units)
    {
        AppendListItems(m_videos, *unit->GetVideoList(0));
        AppendListItems(m_audioInputs, unit->GetAudioList());
        AppendListItems(m_audioOutputs, unit->GetSpeakerList());
        AppendListItems(m_ioModules, unit->GetModuleIOList());
        for (const auto& call : unit->GetSIPList())
        {
            // A call may lack either side; what it has is treated like any other microphone or
            // speaker from here on.
            if (call->GetAudioIn())
                m_audioInputs.push_back(call->GetAudioIn());
            if (call->GetSpeaker())
                m_audioOutputs.push_back(call->GetSpeaker());
        }
    }
}

void CQVMyApp::BindModules()
{
    TAppModules& modules = *m_modules;
    CQVBubbleImageBuffer::SetMemorySaving(m_settings.saveMemory);
    ReserveListeningPorts();

    modules.videoManager.Wire(m_videos, m_audioInputs, modules.analyses);
    modules.analyses.BindPlateLists(modules.plates);
    modules.analyses.BindPlateReaders();
    modules.automaton.ResolveTargets({modules.contacts, modules.alarms, modules.ftpAlerts});
}

// Of two listeners with the same port, the later one moves up.
void CQVMyApp::ReserveListeningPorts()
{
    // The settings hold only the active flag of this server, so its port is copied in here and
    // written back after the loop.
    TListenerSettings notification{m_settings.notificationActive, GetTCPNotifyServer().GetPort()};
    // The order is the priority: with mobile and web both on 80, the mobile server keeps it and
    // the web server moves up. The pointers let Reserve change the settings themselves.
    const std::pair<const char*, TListenerSettings*> listeners[] = {
        {"the mobile server", &m_settings.mobile},      {"the web server", &m_settings.http},
        {"the TCP notification server", &notification}, {"the real-time server", &m_settings.realTime},
        {"the vision V3 server", &m_settings.visionV3}, {"the RTSP server", &m_settings.rtsp}};

    ListeningPorts ports(GetPortManager());
    for (const auto& [owner, listener] : listeners)
    {
        // An inactive listener reserves nothing and keeps its number, even one that an active
        // listener uses.
        if (listener->active)
            ports.Reserve(owner, listener->port);
    }
    GetTCPNotifyServer().SetPort(notification.port);
    // Tills come last, so they give way to the servers, and among themselves to the till listed
    // earlier.
    for (const auto& till : GetTicketCaisseList())
    {
        if (till->GetMode() != TillMode::TCP || till->GetTCPPort() == 0)
            continue;
        uint16_t port = till->GetTCPPort();
        ports.Reserve(Format("the till '%s'", till->GetName().c_str()), port);
        till->SetTCPPort(port);
    }
}

void CQVMyApp::RebuildPointLists()
{
    TAppModules& modules = *m_modules;
    modules.inputPoints.DeleteAll();
    modules.outputPoints.DeleteAll();
    PointLister points(modules);

    for (CQVModuleIOBasic* module : m_ioModules)
        points.AddModule(*module);
    points.AddConnections(m_videos);
    points.AddConnections(m_audioInputs);
    points.AddConnections(m_audioOutputs);
    for (const auto& device : modules.devices)
        points.AddDeviceOutputs(*device);

    points.AddPointOfEach(modules.calendars);
    points.AddPointOfEach(modules.notifyServer);
    points.AddPointOfEach(modules.tcpNotifications);
    points.AddPointOfEach(modules.httpNotifications);
    for (const auto& till : modules.tills)
        points.AddNumberedPoints(*till, nullptr);
    for (const auto& filter : modules.analyses)
    {
        // Without a known stream the points are listed all the same, with no owner set.
        const CQVFluxBasic* stream = FindAnalysedStream(*filter);
        points.AddNumberedPoints(*filter, stream ? stream->GetPeriph() : nullptr);
    }

    points.Add(modules.status.GetIO());
    points.Add(*modules.stores.GetDataLostInput());
    for (int index = 0; CQVIOBasic* point = modules.stores.GetWriteErrorInput(index); ++index)
        points.Add(*point);

    for (const auto& input : modules.automaton.GetVirtualInputList())
        points.Add(*input, *this);
    for (const auto& output : modules.automaton.GetVirtualOutputs())
        points.Add(*output, *this);
    points.Add(CQVIO0::Instance(), *this);
    points.Add(CQVIO1::Instance(), *this);
    // The automaton is given both lists, so they have to be complete by now, its own virtual
    // points included.
    modules.automaton.RebuildIOLists(modules.inputPoints, modules.outputPoints);

    modules.allPoints.CopyFrom(modules.inputPoints);
    for (CQVIOBasic* output : modules.outputPoints)
        modules.allPoints.Add(output);
}

// Null when the GUID belongs to neither a camera nor a microphone.
const CQVFluxBasic* CQVMyApp::FindAnalysedStream(const CQVBubbleFilterAnalyseBasic& filter) const
{
    if (const CQVVideoBasic* video = FindVideo(filter.GetStreamGUID()))
        return video;
    return FindAudio(filter.GetStreamGUID());
}
