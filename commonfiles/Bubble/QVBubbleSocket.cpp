#include "Bubble/QVBubbleSocket.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kMagic = 0x1FBF12B5;

using ChunkHead = std::array<uint8_t, TBubbleChunk::kHeadSize>;

} // namespace

CQVBubbleSocket::~CQVBubbleSocket()
{
    CQVSocket::Close();
}

void CQVBubbleSocket::SetPacketSize(size_t size)
{
    if (size > TBubbleChunk::kHeadSize)
        m_packetSize = size;
    m_expected = Expected::Magic;
    m_reassembly.ResetReassembly();
}

std::unique_ptr<CQVSocket> CQVBubbleSocket::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    auto session = std::make_unique<CQVBubbleSocket>();
    session->SetPacketSize(m_packetSize);
    session->InitAccepted(peer);
    return session;
}

// One gathered message: the payload goes from the shared bytes straight to the system.
bool CQVBubbleSocket::SendBubble(int32_t channel, const CQVBubble& bubble)
{
    std::array<uint8_t, sizeof kMagic + sizeof channel> opening;
    ByteWriter(MutableByteSpan(opening)).U32(kMagic).I32(channel);

    CQVBubblePacketizer packetizer;
    std::vector<ChunkHead> heads(packetizer.Prepare(bubble, m_packetSize));
    std::vector<ByteSpan> pieces{opening};
    for (int index = 0; index < std::ssize(heads); ++index)
    {
        const TBubbleChunk chunk = packetizer.GetChunk(index);
        ByteWriter(MutableByteSpan(heads[index])).I32(chunk.headWord).I32(chunk.number).I32(chunk.count).U32(chunk.length);
        pieces.emplace_back(heads[index]);
        std::ranges::copy_if(chunk.data, std::back_inserter(pieces), [](ByteSpan part) { return !part.empty(); });
    }
    return SendGathered(pieces);
}

bool CQVBubbleSocket::ReceiveBubble(int32_t& channel, CQVBubble& bubble, bool* progress)
{
    bool consumed = m_expected == Expected::Magic && ReadMagic();
    consumed |= m_expected == Expected::Channel && ReadChannel();
    consumed |= m_expected == Expected::ChunkHead && ReadChunkHead();
    const bool hasChunk = m_expected == Expected::ChunkData && GetAvailable() >= m_chunk.length;
    if (progress)
        *progress = consumed || hasChunk;
    if (!hasChunk || !ReadChunkData(bubble))
        return false;
    channel = m_channel;
    return true;
}

// Anything else is dropped four bytes at a time.
bool CQVBubbleSocket::ReadMagic()
{
    const std::optional<uint32_t> word = ReadRaw32();
    if (word == kMagic)
        m_expected = Expected::Channel;
    return word.has_value();
}

bool CQVBubbleSocket::ReadChannel()
{
    const std::optional<uint32_t> word = ReadRaw32();
    if (!word)
        return false;
    m_channel = static_cast<int32_t>(*word);
    m_expected = Expected::ChunkHead;
    return true;
}

bool CQVBubbleSocket::ReadChunkHead()
{
    ChunkHead head{};
    if (GetAvailable() < head.size())
        return false;
    ByteReader reader(ByteSpan(head).first(Read(head)));
    m_chunk = {reader.I32(), reader.I32(), reader.I32(), reader.U32(), {}};
    const size_t cap = m_maxBubbleSize;
    if (cap != 0 && m_reassembled + m_chunk.length > cap)
    {
        QV_INFO("socket", "%s: bubble of more than %zu bytes before a login -> close", GetInfos().address.c_str(), cap);
        Fail();
    }
    else if (m_chunk.length < kMaxReceiveRingSize && m_reassembly.Accepts(m_chunk))
        m_expected = Expected::ChunkData;
    else
        Fail();
    return true;
}

bool CQVBubbleSocket::ReadChunkData(CQVBubble& bubble)
{
    CQVBuffer data(m_chunk.length);
    TBubbleChunk chunk = m_chunk;
    chunk.data[0] = data.GetSpan(0, Read(data));
    const bool complete = m_reassembly.AddChunk(chunk, bubble);
    m_reassembled = complete ? 0 : m_reassembled + chunk.data[0].size();
    m_expected = complete ? Expected::Magic : Expected::ChunkHead;
    if (m_reassembly.HasError())
        Fail();
    return complete;
}

void CQVBubbleSocket::Fail()
{
    m_expected = Expected::Nothing;
    m_reassembly.ResetReassembly();
    m_reassembled = 0;
    Close();
}
