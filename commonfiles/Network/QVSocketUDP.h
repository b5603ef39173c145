// The datagram endpoint. The thread "CQVSocketUDP(UDP read)" queues what arrives, and a full queue drops its oldest datagram.
// GetWakeSource, SetReader, TransferFlowStat and GetLocalEndpoint work as for TCP; the stream operations do nothing here.
//
// Any thread may send, pop or close. The queue's lock is a leaf.
#pragma once

#include "Network/QVSocket.h"

#include <deque>

class CQVSocketUDP : public CQVSocket
{
public:
    // Only broadcast and multicast sockets share their port with others. A socket of MulticastGroup is bound to its group's
    // address, so that it takes none of the unicast datagrams meant for another program on the same port (such as an mDNS
    // responder's); it hears its group only.
    enum class Mode
    {
        Unicast,
        Broadcast,
        Multicast,
        MulticastGroup
    };

    struct TUDPData
    {
        CQVBuffer data;
        platform::Endpoint sender;
    };

    static constexpr size_t kMaxDatagramSize = 32768; // longer ones are dropped, unless the socket takes whole datagrams
    static constexpr size_t kWholeDatagramSize = 65536;
    static constexpr size_t kDefaultQueueLength = 50;

    CQVSocketUDP();
    ~CQVSocketUDP() override;

    std::string_view GetClassName() const override { return "CQVSocketUDP"; }

    // Before Create: a queue and kernel buffers that hold the burst of a large key frame.
    void UseMediaCapacity() { m_mediaCapacity = true; }
    // Before Create: every datagram is taken whole, up to the 64 KiB that UDP carries, for a protocol that must answer even
    // what it then refuses.
    void TakeWholeDatagrams() { m_largestDatagram = kWholeDatagramSize; }

    // With a local address the socket keeps to that adapter, where it hears broadcasts and its group too.
    [[nodiscard]] bool Create(Mode mode, uint16_t localPort, std::string_view group = {}, std::string_view localAddress = {});
    void Close() override;
    bool IsCreated() const;

    // An empty address is the broadcast address.
    bool SendTo(ByteSpan bytes, uint16_t port, std::string_view address);
    bool SendTo(std::span<const ByteSpan> pieces, const platform::Endpoint& destination); // one datagram
    bool SendBufferTo(const CQVBuffer& buffer, uint16_t port, std::string_view address) { return SendTo(buffer, port, address); }

    // The oldest datagram, in place of the buffer's content or after it. False, with nothing changed, when there is none.
    bool PopDatagram(CQVBuffer& buffer, std::string* senderAddress = nullptr, uint16_t* senderPort = nullptr);
    bool AppendDatagram(CQVBuffer& buffer, std::string* senderAddress = nullptr, uint16_t* senderPort = nullptr);
    bool PopDatagram(TUDPData& datagram); // without a copy; pass the same record again and nothing is allocated

    size_t GetDatagramCount() const;

    // With media capacity: the kernel buffer that the system granted, and the datagrams that a full buffer or a full queue has
    // cost since Create.
    int GetReceiveBufferSize() const;
    uint32_t GetDropCount() const { return m_kernelDrops + m_queueDrops; }
    bool WaitForDatagram(uint32_t timeoutMs) const; // false at the time-out and on a stop of the caller
    static bool WaitForDatagram(std::span<const CQVSocketUDP* const> sockets, uint32_t timeoutMs); // on any of them

private:
    bool ReadStep();
    bool Configure(const platform::Socket& handle, Mode mode, uint16_t localPort, std::string_view group,
                   std::string_view localAddress);
    bool ReceiveFrom();
    size_t ReceiveBatch(); // how many datagrams it took, in one call
    void Push(ByteSpan bytes, const platform::Endpoint& sender);

    std::atomic<bool> m_mediaCapacity{false};
    std::atomic<uint32_t> m_sourceAddress{platform::kAnyAddress};
    std::atomic<uint32_t> m_kernelDrops{0};
    std::atomic<uint32_t> m_queueDrops{0};

    mutable std::mutex m_queueMutex;
    std::deque<TUDPData> m_queue;
    std::vector<CQVBuffer> m_spareBuffers;
    // The reading thread's alone; only the pages that datagrams used cost memory. Their sizes follow m_largestDatagram, which is
    // set before Create.
    std::unique_ptr<uint8_t[]> m_batchRoom;
    std::unique_ptr<uint8_t[]> m_singleRoom;
    std::atomic<size_t> m_largestDatagram{kMaxDatagramSize};
};
