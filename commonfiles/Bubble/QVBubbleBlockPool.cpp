#include "Bubble/QVBubbleBlockPool.h"

#include "Bubble/QVBubble.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

// It lives until the pool is gone and the last record of a payload has come back, which it counts under its lock, so that a
// payload reaches it through a plain pointer and no count of owners is shared between the threads.
class CQVBubbleBlockPool::State
{
public:
    explicit State(size_t kept) : m_kept(kept) {}

    ~State()
    {
        for (void* node : m_nodes)
            ::operator delete(node);
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The pool lets go. What waits is freed now; what is still out will not be kept.
    void LetGo()
    {
        std::vector<CQVBuffer> blocks;
        bool last = false;
        {
            const std::lock_guard lock(m_mutex);
            m_poolGone = true;
            for (Waiting& waiting : m_blocks)
                blocks.push_back(std::move(waiting.block));
            m_blocks.clear();
            m_capacities.clear();
            if (m_reservedNode)
            {
                m_nodes.push_back(std::exchange(m_reservedNode, nullptr));
                --m_nodesOut;
            }
            last = m_nodesOut == 0;
        }
        if (last)
            delete this; // NOLINT: the last of the pool and its payloads ends the state
    }

    // The smallest that fits, unless it is much larger than asked, since a payload keeps its block for as long as the rings
    // keep the frame: a key frame's block would otherwise hold P frames until every block were that size. When none fits, a
    // new block is made and those that wait stay: the frames of a stream vary around a few sizes, and a block that suits none
    // of the next frames often suits the one after them, or the next key frame.
    CQVBuffer Take(size_t capacity)
    {
        CQVBuffer block;
        {
            const std::lock_guard lock(m_mutex);
            const size_t largestFit = capacity + capacity / 2;
            ++m_takes;
            size_t chosen = kNone;
            for (size_t index = 0; index < m_capacities.size(); ++index)
            {
                const size_t waiting = m_capacities[index];
                if (waiting >= capacity && waiting <= largestFit && (chosen == kNone || waiting < m_capacities[chosen]))
                    chosen = index;
            }
            if (chosen != kNone)
            {
                block.Swap(m_blocks[chosen].block);
                Erase(chosen); // the others keep the order in which they came back
            }
            ReserveNode();
        }
        // The record came back from a reader's thread, so its line is in another core's cache: asked for now, it is this core's
        // by the time the next frame's payload is written into it.
        if (m_reservedNode)
            __builtin_prefetch(m_reservedNode, 1);
        block.Clear();
        block.Reserve(capacity);
        return block;
    }

    // A block whose payload is gone. The oldest that wait leave while too many do.
    void GiveBack(CQVBuffer&& block)
    {
        CQVBuffer surplus;
        {
            const std::lock_guard lock(m_mutex);
            if (m_poolGone || block.GetCapacity() == 0)
            {
                surplus.Swap(block);
                return;
            }
            m_capacities.push_back(block.GetCapacity());
            m_blocks.push_back({std::move(block), m_takes});
            while (IsOverBound())
            {
                CQVBuffer(std::move(m_blocks.front().block)).Swap(surplus); // the previous surplus is freed here, seldom
                Erase(0);
            }
        }
    }

    size_t GetWaitingCount() const
    {
        const std::lock_guard lock(m_mutex);
        return m_blocks.size();
    }

    // The records that hold a payload and its count of owners are all of one size. The producer takes one with each block,
    // under the same lock, and finds it here without taking the lock again.
    void* TakeNode(size_t size)
    {
        if (m_reservedNode && size == m_nodeSize)
            return std::exchange(m_reservedNode, nullptr);
        {
            const std::lock_guard lock(m_mutex);
            ++m_nodesOut;
            if (size == m_nodeSize && !m_nodes.empty())
            {
                void* node = m_nodes.back();
                m_nodes.pop_back();
                return node;
            }
        }
        return ::operator new(size);
    }

    void GiveNode(void* node, size_t size)
    {
        bool kept = false;
        bool last = false;
        {
            const std::lock_guard lock(m_mutex);
            --m_nodesOut;
            if (m_nodeSize == 0)
                m_nodeSize = size;
            kept = !m_poolGone && size == m_nodeSize && m_nodes.size() < std::max(m_kept, m_nodesOut);
            if (kept)
                m_nodes.push_back(node);
            last = m_poolGone && m_nodesOut == 0;
        }
        if (!kept)
            ::operator delete(node);
        if (last)
            delete this; // NOLINT: as in LetGo
    }

private:
    static constexpr size_t kNone = SIZE_MAX;

    // Under the lock.
    void Erase(size_t index)
    {
        m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(index));
        m_capacities.erase(m_capacities.begin() + static_cast<std::ptrdiff_t>(index));
    }

    // Under the lock. The reserved record counts as out, so that the state outlives it.
    void ReserveNode()
    {
        if (m_reservedNode || m_nodes.empty())
            return;
        m_reservedNode = m_nodes.back();
        m_nodes.pop_back();
        ++m_nodesOut;
    }

    // What is out comes back over the time that the rings keep a frame, often in bursts as a recording lets go of a batch: up
    // to a third as many blocks as are out wait to be taken again, but no block for longer than the producer takes kStaleTakes
    // others, since one that suits no frame for so long holds memory for nothing. So the pool of a stream that stops shrinks to
    // its least as its frames leave the rings.
    bool IsOverBound() const
    {
        return m_blocks.size() > m_kept && (m_blocks.size() > m_nodesOut / 3 || m_takes - m_blocks.front().since > kStaleTakes);
    }

    static constexpr uint64_t kStaleTakes = 12;

    struct Waiting
    {
        CQVBuffer block;
        uint64_t since = 0; // the count of takes when it came back
    };

    mutable std::mutex m_mutex;
    const size_t m_kept;           // the least that may wait
    std::vector<Waiting> m_blocks; // oldest first
    // Theirs, in the same order: a take reads these few lines, which other threads wrote, rather than every block's.
    std::vector<size_t> m_capacities;
    uint64_t m_takes = 0;
    std::vector<void*> m_nodes;
    size_t m_nodeSize = 0;
    size_t m_nodesOut = 0;          // records of payloads that live, and the reserved one
    void* m_reservedNode = nullptr; // taken with the last block; only the producer uses it
    bool m_poolGone = false;
};

namespace
{

using State = CQVBubbleBlockPool::State;

// Takes the record of a payload and its count from the pool, and gives it back. The state lives while the record does, so the
// payload inside may give its block back too.
template <class T>
class NodeAllocator
{
public:
    using value_type = T;

    explicit NodeAllocator(State& state) : m_state(&state) {}
    template <class U>
    NodeAllocator(const NodeAllocator<U>& other) : m_state(other.m_state) // NOLINT: as the standard's allocators convert
    {
    }

    T* allocate(size_t count)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return static_cast<T*>(m_state->TakeNode(count * sizeof(T)));
    }
    void deallocate(T* node, size_t count) { m_state->GiveNode(node, count * sizeof(T)); }

    template <class U>
    bool operator==(const NodeAllocator<U>& other) const
    {
        return m_state == other.m_state;
    }

private:
    template <class U>
    friend class NodeAllocator;

    State* m_state;
};

class PooledPayload final : public BubblePayload
{
public:
    PooledPayload(CQVBuffer&& bytes, State& pool) : m_bytes(std::move(bytes)), m_pool(pool) {}
    ~PooledPayload() override { m_pool.GiveBack(std::move(m_bytes)); }
    PooledPayload(const PooledPayload&) = delete;
    PooledPayload& operator=(const PooledPayload&) = delete;

    size_t GetSize() const override { return m_bytes.GetSize(); }
    ByteSpan GetBytes() const override { return m_bytes; }

private:
    CQVBuffer m_bytes;
    State& m_pool; // alive while the record that holds this payload is
};

} // namespace

// The pool's is the only reference to the state: the payloads keep it through its own count.
CQVBubbleBlockPool::CQVBubbleBlockPool(size_t kept)
    : m_state(std::make_unique<State>(kept).release(), [](State* state) { state->LetGo(); })
{
}

CQVBubbleBlockPool::~CQVBubbleBlockPool() = default;

CQVBuffer CQVBubbleBlockPool::Take(size_t capacity)
{
    return m_state->Take(capacity);
}

std::shared_ptr<const BubblePayload> CQVBubbleBlockPool::MakePayload(CQVBuffer&& bytes)
{
    if (bytes.IsEmpty())
    {
        m_state->GiveBack(std::move(bytes));
        return nullptr;
    }
    return std::allocate_shared<PooledPayload>(NodeAllocator<PooledPayload>(*m_state), std::move(bytes), *m_state);
}

size_t CQVBubbleBlockPool::GetWaitingCount() const
{
    return m_state->GetWaitingCount();
}
