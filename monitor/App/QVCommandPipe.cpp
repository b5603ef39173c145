#include "monitor/App/QVCommandPipe.h"

#include "monitor/Applications/QVManager.h"
#include "monitor/Observer/QVObserver.h"
#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVDigest.h"

namespace Monitor
{
namespace
{

constexpr uint32_t kLongestPart = 64 << 10;

struct TActor
{
    const char* mark;
    Origin start;
    Origin stop;
};

constexpr TActor kActors[] = {
    {"(manual)", Origin::StartedByHand, Origin::StoppedByHand},
    {"(system)", Origin::StartedBySystem, Origin::StoppedBySystem},
    {"(cloud)", Origin::StartedFromCloud, Origin::StoppedFromCloud},
    {"(monitor)", Origin::StartedByMonitor, Origin::StoppedByMonitor},
};

// A start that names nobody is by hand; a stop that names nobody raises no alert.
Origin FindOrigin(std::string_view command, Origin TActor::*event)
{
    for (const TActor& actor : kActors)
        if (Contains(command, actor.mark))
            return actor.*event;
    return Origin::StartedByHand;
}

bool AddsLink(std::string_view command)
{
    return command == "install" || command == "load" || command == "reconnect" || command.starts_with("start");
}

} // namespace

bool CQVCommandPipe::TakeMessage(TClient& client)
{
    CQVPipeConnection& connection = *client.connection;
    if (!client.firstPart)
        client.firstPart = connection.ReadMessage(kLongestPart);
    const auto descriptor = client.firstPart ? connection.ReadMessage(kLongestPart) : std::nullopt;
    if (!descriptor)
        return false;
    LogInfo("monitor", "new pipe command %s", client.firstPart->c_str());

    TVerifiedApp described{ReadDescriptor(*descriptor)};
    described.app.owner = connection.GetPeer().identity.user;
    if (described.app.processid != 0)
    {
        if (!connection.IsPeer(described.app.processid, described.app.sessionid))
            return true;
        described.process = std::make_shared<CQVProcess>(connection.GetPeer());
    }
    Execute(UpToFirstZero(*client.firstPart), described);
    return true;
}

void CQVCommandPipe::Execute(std::string_view command, const TVerifiedApp& described)
{
    const std::string id = MD5Hex(GetDirectoryPart(described.app.path));
    CQVApplication* const link =
        AddsLink(command) ? m_manager.LoadApplication(id, described) : m_manager.FindApplication(id, described.app.owner);
    if (command == "uninstall")
    {
        m_manager.RemoveApplication(link);
        return m_observer.NotifyUninstall(described.app);
    }
    if (!link)
        return;

    if (command == "load")
        link->Load(described);
    else if (command == "reconnect")
        link->Reconnect(described);
    else if (command == "unload")
    {
        link->Stop();
        link->SetDescriptor(described);
        m_observer.NotifyUnload(link->GetDescriptor());
    }
    else if (command.starts_with("start"))
    {
        link->SetDescriptor(described);
        m_observer.NotifyStart(link->GetDescriptor(), FindOrigin(command, &TActor::start));
        link->Wake();
    }
    else if (command.starts_with("stop"))
    {
        link->SetDescriptor(described);
        m_observer.NotifyStop(link->GetDescriptor(), FindOrigin(command, &TActor::stop));
    }
}

} // namespace Monitor
