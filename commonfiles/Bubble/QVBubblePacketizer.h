// Cuts a serialized bubble into the chunks of the network framing, and puts received chunks together again
// (docs/formats/bubble.md). One thread at a time; cutting copies no payload.
#pragma once

#include "Bubble/QVBubble.h"

struct TBubbleChunk
{
    static constexpr size_t kHeadSize = 16;

    int32_t headWord = 0;
    int32_t number = 0; // from 1
    int32_t count = 0;
    uint32_t length = 0;
    std::array<ByteSpan, 2> data; // one after the other: a chunk may straddle the bubble's header and its payload
};

class CQVBubblePacketizer : public CQVObject
{
public:
    static constexpr size_t kMaxBubbleSize = 64 * 1024 * 1024; // of what a peer may make us hold

    std::string_view GetClassName() const override { return "CQVBubblePacketizer"; }

    // Gives the number of chunks. The packet size counts the chunk's head, and must exceed it.
    int Prepare(const CQVBubble& bubble, size_t packetSize);
    TBubbleChunk GetChunk(int index) const; // from 0; its data is valid until the next Prepare

    void ResetReassembly();
    [[nodiscard]] bool AddChunk(const TBubbleChunk& chunk, CQVBubble& bubble); // true when it completed the bubble
    bool HasError() const { return m_error; }                                  // until the next ResetReassembly

    // Whether AddChunk would take a chunk with this head, which can be known before its data has come.
    bool Accepts(const TBubbleChunk& chunk) const;

private:
    CQVBubble m_outgoing;
    std::array<uint8_t, TBubbleHeader::kSize> m_outgoingHeader{};
    size_t m_chunkCapacity = 0;
    int m_chunkCount = 0;

    CQVBuffer m_incoming;
    int32_t m_expectedCount = 0;
    int32_t m_received = 0;
    bool m_error = false;
};
