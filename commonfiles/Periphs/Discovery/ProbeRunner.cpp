// The one frame of every vendor's UDP probe: open its sockets on the adapter, send its query, then file what answers until the
// budget is spent or the thread is asked to stop.
#include "Periphs/Discovery/DiscoveryReplies.h"

#include "System/QVTimeout.h"
#include "System/Thread/QVThread.h"

#include <list>

namespace discovery
{

namespace
{

constexpr uint32_t kQueryGapMs = 40; // between two queries of one probe, as the devices expect

class ProbeSockets
{
public:
    ProbeSockets(const TProbeRow& row, const std::string& adapterAddress)
    {
        for (const uint16_t port : row.receivePorts)
            if (port != 0 && !Open(row, port, adapterAddress))
                return;
        if (row.sendPort != 0 && !Open(row, row.sendPort, adapterAddress))
            return;
        m_complete = !m_sockets.empty();
    }

    bool IsComplete() const { return m_complete; }
    CQVSocketUDP& GetSender() { return m_sockets.back(); } // the sending socket comes last, when there is one
    std::span<CQVSocketUDP* const> GetAll() const { return m_all; }

private:
    bool Open(const TProbeRow& row, uint16_t port, const std::string& adapterAddress)
    {
        CQVSocketUDP& socket = m_sockets.emplace_back();
        if (!socket.Create(row.mode, port, row.group, adapterAddress))
        {
            m_sockets.pop_back();
            return false;
        }
        m_all.push_back(&socket);
        return true;
    }

    std::list<CQVSocketUDP> m_sockets; // they never move
    std::vector<CQVSocketUDP*> m_all;
    bool m_complete = false;
};

void SendQueries(const TProbeRow& row, CQVSocketUDP& sender, const std::string& adapterAddress)
{
    bool first = true;
    for (const std::string& query : row.buildQueries(ReadAdapterBytes(adapterAddress)))
    {
        if (!first && !CQVThread::Sleep(kQueryGapMs))
            return;
        first = false;
        if (!sender.SendTo(AsBytes(query), row.destinationPort, row.destination))
            return;
    }
}

} // namespace

void RunProbe(const TProbeRow& row, const std::string& adapterAddress, Results& results, uint32_t budgetMs)
{
    const CQVTimeout budget(budgetMs);
    ProbeSockets sockets(row, adapterAddress);
    if (sockets.IsComplete() && row.buildQueries)
        SendQueries(row, sockets.GetSender(), adapterAddress);

    const Reader read = row.makeReader(results);
    CQVSocketUDP::TUDPData datagram;
    while (!budget.IsExpired() && CQVSocketUDP::WaitForDatagram(sockets.GetAll(), budget.GetRemaining()))
    {
        for (CQVSocketUDP* socket : sockets.GetAll())
            while (socket->PopDatagram(datagram))
            {
                const std::string sender = platform::FormatAddress(datagram.sender.address);
                if (std::optional<TPeriph> device = read({datagram.data, sender, adapterAddress}))
                    row.file(results, std::move(*device));
            }
    }
}

} // namespace discovery
