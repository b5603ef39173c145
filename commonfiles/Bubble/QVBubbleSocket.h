// A TCP socket that sends and receives whole bubbles (docs/formats/bubble.md). Any thread may send; one thread at a time
// receives. A framing error closes the connection.
#pragma once

#include "Bubble/QVBubblePacketizer.h"
#include "Network/QVSocket.h"

class CQVBubbleSocket : public CQVSocket
{
public:
    static constexpr size_t kDefaultPacketSize = 65536;

    ~CQVBubbleSocket() override;

    std::string_view GetClassName() const override { return "CQVBubbleSocket"; }

    // A size that leaves no room after a chunk's head is ignored. The receiver starts afresh, as a new connection needs.
    void SetPacketSize(size_t size);
    size_t GetPacketSize() const { return m_packetSize; }

    // A bubble that would grow past `size` bytes closes the connection; 0, the default, is no such limit. For a peer that has
    // not logged in yet, which could otherwise pin a bubble's worth of memory with all but its last chunk.
    void SetMaxBubbleSize(size_t size) { m_maxBubbleSize = size; }

    bool SendBubble(int32_t channel, const CQVBubble& bubble);

    // Never waits, and finishes at most one chunk. True when that completed a bubble; only then is the channel written.
    // `progress` tells whether bytes were consumed: call again until it is false, and only then sleep on the socket.
    [[nodiscard]] bool ReceiveBubble(int32_t& channel, CQVBubble& bubble, bool* progress = nullptr);

protected:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;

private:
    enum class Expected
    {
        Magic,
        Channel,
        ChunkHead,
        ChunkData,
        Nothing // after a framing error
    };

    // Each answers whether it consumed anything.
    bool ReadMagic();
    bool ReadChannel();
    bool ReadChunkHead();

    bool ReadChunkData(CQVBubble& bubble); // true when the bubble is complete
    void Fail();

    std::atomic<size_t> m_packetSize{kDefaultPacketSize};
    Expected m_expected = Expected::Magic;
    int32_t m_channel = 0;
    TBubbleChunk m_chunk;
    CQVBubblePacketizer m_reassembly;
    std::atomic<size_t> m_maxBubbleSize{0};
    size_t m_reassembled = 0; // of the bubble being put together
};
