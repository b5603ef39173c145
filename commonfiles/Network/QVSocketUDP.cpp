/*
 * Moves datagrams between the system's socket and a bounded queue. Create configures and binds a
 * handle before the base class adopts it and starts reading; from then on ReadStep drains the
 * system in bounded portions and Push copies each datagram into the queue, from which the Pop
 * methods take the oldest. Buffers circulate between the queue, a list of spares and the callers'
 * records, so a steady flow needs hardly any allocation. Sending goes straight to the handle and
 * does not touch the queue, whose lock covers the spares as well.
 */
#include "Network/QVSocketUDP.h"

#include "System/Log.h"

#include <algorithm>
#include <array>

using platform::IoResult;
using platform::IoStatus;

namespace
{

constexpr int kTimeToLive = 15;
constexpr size_t kMediaQueueLength = 4096;
constexpr int kMediaKernelBufferSize = 4 * 1024 * 1024;
// Bounds one step, so that a constant flood cannot keep the thread from seeing a stop. It amounts
// to 16 full batches.
constexpr int kDatagramsPerStep = 256;
constexpr size_t kBatchSize = 16; // of a media socket, which takes the bursts of a frame in few calls
constexpr uint32_t kSendWaitMs = 1000;

void ReportSender(const platform::Endpoint& sender, std::string* address, uint16_t* port)
{
    if (address)
        *address = platform::FormatAddress(sender.address);
    if (port)
        *port = sender.port;
}

} // namespace

CQVSocketUDP::CQVSocketUDP() : CQVSocket("CQVSocketUDP(UDP read)")
{
    // The base class runs this hook in place of its own step, which would treat the datagrams as a
    // stream. The cast holds because only a CQVSocketUDP installs it.
    m_readStep = [](CQVSocket& socket) { return static_cast<CQVSocketUDP&>(socket).ReadStep(); };
}

CQVSocketUDP::~CQVSocketUDP()
{
    // Has to happen here, while the queue and its lock still exist; by the time the base
    // destructor runs they are gone, and the reading thread must not push into them.
    CQVSocketUDP::Close();
}

bool CQVSocketUDP::IsCreated() const
{
    const auto use = UseHandle();
    return GetHandle().IsOpen();
}

// False also when the socket is already open; it must be closed before it can be created anew.
bool CQVSocketUDP::Create(Mode mode, uint16_t localPort, std::string_view group, std::string_view localAddress)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    if (GetHandle().IsOpen())
        return false;
    platform::Socket handle = platform::Socket::Udp();
    if (!handle.IsOpen())
        return false;

    QV_INFO("socket", "udp create port %d", localPort);
    if (!Configure(handle, mode, localPort, group, localAddress))
    {
        QV_INFO("socket", "failed to udp create port %d", localPort);
        return false;
    }
    if ((mode == Mode::Multicast || mode == Mode::MulticastGroup) && !group.empty())
    {
        QV_INFO("socket", "join udp multicast %.*s", QV_TEXT(group));
        handle.JoinGroup(platform::ParseAddress(group).value_or(platform::kAnyAddress), m_sourceAddress);
    }

    // Handed over only when it is bound and set up, so that other threads do not meet a
    // half-configured handle.
    AdoptHandle(std::move(handle));
    StartRead();
    GetReadBuffer().Reset(); // datagrams have their own queue
    m_readThread.SetPriority(ThreadPriority::Highest);
    return true;
}

bool CQVSocketUDP::Configure(const platform::Socket& handle, Mode mode, uint16_t localPort, std::string_view group,
                             std::string_view localAddress)
{
    handle.SetTimeToLive(kTimeToLive);
    if (m_mediaCapacity)
    {
        handle.SetReceiveBufferSize(kMediaKernelBufferSize);
        handle.SetSendBufferSize(kMediaKernelBufferSize);
        handle.CountDrops();
        m_kernelDrops = m_queueDrops = 0;
    }
    // Sharing the port has to be requested before Bind, or the bind fails while another socket
    // holds the port.
    if (mode != Mode::Unicast)
        handle.SetReuseAddress();
    if (mode == Mode::Broadcast)
        handle.AllowBroadcast();
    if (mode == Mode::Multicast || mode == Mode::MulticastGroup)
        handle.SetMulticastTimeToLive(kTimeToLive);

    // No local address means all adapters; one that cannot be parsed makes Create fail instead of
    // silently listening everywhere.
    const auto address = localAddress.empty() ? platform::kAnyAddress : platform::ParseAddress(localAddress);
    if (!address)
        return false;
    m_sourceAddress = *address;
    // A socket confined to its adapter can be bound to the any-address, where it also hears
    // broadcasts and group traffic. Where confinement fails, it is bound to the adapter's own
    // address instead.
    const bool hearsAnyAddress = *address == platform::kAnyAddress || handle.ConfineToAdapter(*address);
    if (mode == Mode::MulticastGroup)
    {
        const auto groupAddress = platform::ParseAddress(group);
        return groupAddress && handle.Bind({*groupAddress, localPort});
    }
    return handle.Bind({hearsAnyAddress ? platform::kAnyAddress : *address, localPort});
}

int CQVSocketUDP::GetReceiveBufferSize() const
{
    const auto use = UseHandle();
    return GetHandle().IsOpen() ? GetHandle().GetReceiveBufferSize() : 0;
}

void CQVSocketUDP::Close()
{
    const std::scoped_lock lifecycle(m_lifecycle);
    if (!GetHandle().IsOpen())
        return;
    QV_INFO("socket", "udp close");
    CQVSocket::Close();

    // Emptied after the base class has closed, since a datagram pushed later would stay behind for
    // the next Create.
    const std::lock_guard lock(m_queueMutex);
    m_queue.clear();
    m_spareBuffers.clear();
}

// True when the step stopped at its limit and more may be waiting.
bool CQVSocketUDP::ReadStep()
{
    // The base step checks for the stop before anything else and ends the reading, so it does not
    // get as far as the ring.
    if (IsStopping())
        return CQVSocket::ReadStep();

    int count = 0;
    bool more = false;
    if (m_mediaCapacity)
    {
        // A batch that is not full means that the system is drained. With 40 datagrams waiting,
        // the batches are 16, 16 and 8, and the loop ends with more false.
        for (size_t batch = kBatchSize; batch == kBatchSize && !more; more = count >= kDatagramsPerStep)
            count += static_cast<int>(batch = ReceiveBatch());
    }
    else
    {
        while (count < kDatagramsPerStep && ReceiveFrom())
            ++count;
        more = count == kDatagramsPerStep;
    }
    // One wake-up for the whole step, not one per datagram.
    if (count > 0)
        GetWakeSource().Notify();
    return more;
}

// The result includes datagrams that are then discarded, because ReadStep judges by it whether the
// batch was full.
size_t CQVSocketUDP::ReceiveBatch()
{
    const size_t largest = m_largestDatagram;
    // Allocated once and left uninitialised: 16 slots of 32,768 bytes make 512 KiB, or 1 MiB with
    // whole datagrams. Each batch overwrites the last, which Push has copied by then.
    if (!m_batchRoom)
        m_batchRoom = std::make_unique_for_overwrite<uint8_t[]>(kBatchSize * largest);
    std::array<platform::DatagramSlot, kBatchSize> slots;
    for (size_t index = 0; index < kBatchSize; ++index)
        slots[index].room = {m_batchRoom.get() + index * largest, largest};
    // Starts from the last known count, so that a call that reports no drops does not reset it to
    // zero.
    uint32_t drops = m_kernelDrops;
    const size_t received = GetHandle().ReceiveBatch(slots, &drops);
    m_kernelDrops = drops;
    for (const platform::DatagramSlot& slot : std::span(slots).first(received))
    {
        if (slot.size == 0 || slot.size > largest)
        {
            QV_DEBUG("socket", "recvfrom error %d", slot.size == 0 ? 0 : EMSGSIZE);
            continue;
        }
        m_flowStat.AddReceived(slot.size);
        Push(slot.room.first(slot.size), slot.sender);
    }
    return received;
}

// False once the system has nothing more.
bool CQVSocketUDP::ReceiveFrom()
{
    const size_t largest = m_largestDatagram;
    if (!m_singleRoom)
        m_singleRoom = std::make_unique_for_overwrite<uint8_t[]>(largest);
    const std::span bytes(m_singleRoom.get(), largest);
    platform::Endpoint sender;
    uint32_t drops = m_kernelDrops;
    const IoResult result = GetHandle().ReceiveFrom(bytes.data(), bytes.size(), sender, &drops);
    m_kernelDrops = drops;
    if (result.status == IoStatus::WouldBlock)
        return false;
    if (result.count == 0)
    {
        QV_DEBUG("socket", "recvfrom error %d", result.error);
        return false;
    }
    m_flowStat.AddReceived(result.count);
    Push({bytes.data(), result.count}, sender);
    return true;
}

// Prefers the newest datagrams: with the default length, the 51st arrival pushes out the first. A
// buffer is allocated only when no spare is left, so queue and spares together hold no more
// buffers than the queue's limit.
void CQVSocketUDP::Push(ByteSpan bytes, const platform::Endpoint& sender)
{
    const std::lock_guard lock(m_queueMutex);
    if (m_queue.size() >= (m_mediaCapacity ? kMediaQueueLength : kDefaultQueueLength))
    {
        m_spareBuffers.push_back(std::move(m_queue.front().data));
        m_queue.pop_front();
        ++m_queueDrops;
    }
    TUDPData& datagram = m_queue.emplace_back(CQVBuffer(), sender);
    if (!m_spareBuffers.empty())
    {
        datagram.data = std::move(m_spareBuffers.back());
        m_spareBuffers.pop_back();
    }
    datagram.data.Clear();
    datagram.data.Append(bytes);
}

// The swap gives the caller the datagram and leaves the caller's old buffer in the queue's front,
// from where it joins the spares. That is why passing the same record again saves allocations.
bool CQVSocketUDP::PopDatagram(TUDPData& datagram)
{
    const std::lock_guard lock(m_queueMutex);
    if (m_queue.empty())
        return false;
    std::swap(datagram, m_queue.front());
    m_spareBuffers.push_back(std::move(m_queue.front().data));
    m_queue.pop_front();
    return true;
}

bool CQVSocketUDP::PopDatagram(CQVBuffer& buffer, std::string* senderAddress, uint16_t* senderPort)
{
    // The caller's buffer is lent to the record, so its memory goes back into circulation; if
    // nothing was popped, it returns unchanged.
    TUDPData datagram{std::move(buffer), {}};
    const bool popped = PopDatagram(datagram);
    buffer = std::move(datagram.data);
    if (popped)
        ReportSender(datagram.sender, senderAddress, senderPort);
    return popped;
}

bool CQVSocketUDP::AppendDatagram(CQVBuffer& buffer, std::string* senderAddress, uint16_t* senderPort)
{
    CQVBuffer bytes;
    if (!PopDatagram(bytes, senderAddress, senderPort))
        return false;
    buffer.Append(bytes);
    return true;
}

size_t CQVSocketUDP::GetDatagramCount() const
{
    const std::lock_guard lock(m_queueMutex);
    return m_queue.size();
}

// Takes nothing from the queue. If several threads pop, another may be faster, so PopDatagram can
// still return false after a true here.
bool CQVSocketUDP::WaitForDatagram(uint32_t timeoutMs) const
{
    const auto hasDatagram = [this] { return GetDatagramCount() > 0; };
    return CQVThread::WaitUntil(GetWakeSource(), hasDatagram, timeoutMs) == CQVThread::WaitResult::Ready;
}

bool CQVSocketUDP::WaitForDatagram(std::span<const CQVSocketUDP* const> sockets, uint32_t timeoutMs)
{
    std::vector<const WakeSource*> sources;
    for (const CQVSocketUDP* socket : sockets)
        sources.push_back(&socket->GetWakeSource());
    const auto hasDatagram = [&] {
        return std::ranges::any_of(sockets, [](auto* socket) { return socket->GetDatagramCount() > 0; });
    };
    return CQVThread::WaitUntil(sources, hasDatagram, timeoutMs) == CQVThread::WaitResult::Ready;
}

// Resolving a host name can take a while, and a stop of the calling thread cuts it short. A name
// that does not resolve gives false without a send. Broadcasting needs a socket created with
// Mode::Broadcast.
bool CQVSocketUDP::SendTo(ByteSpan bytes, uint16_t port, std::string_view address)
{
    const auto destination =
        address.empty() ? platform::kBroadcastAddress : platform::ResolveHost(address, CQVThread::IsCurrentStopRequested);
    return destination && SendTo({&bytes, 1}, {*destination, port});
}

// The pieces leave joined: a header of 12 bytes and a payload of 1,400 make one datagram of 1,412.
// It goes whole or not at all, so a full system buffer calls for a repeat of the same call, for
// about a second at most.
bool CQVSocketUDP::SendTo(std::span<const ByteSpan> pieces, const platform::Endpoint& destination)
{
    size_t size = 0;
    for (const ByteSpan piece : pieces)
        size += piece.size();
    m_flowStat.AddSent(size);

    const auto use = UseHandle();
    const CQVTimeout timeout(kSendWaitMs);
    IoResult result;
    do
        result = GetHandle().SendTo(pieces, destination, m_sourceAddress);
    while (result.status == IoStatus::WouldBlock && !timeout.IsExpired() && AwaitHandle(true, timeout));
    return result.IsDone();
}
