#include "Bubble/QVBubbleBlockPool.h"

#include "Bubble/QVBubble.h"

#include <algorithm>
#include <mutex>
#include <new>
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
            blocks.swap(m_blocks);
            last = m_nodesOut == 0;
        }
        if (last)
            delete this; // NOLINT: the last of the pool and its payloads ends the state
    }

    // The smallest that fits, unless it is much larger than asked, since a payload keeps its block for as long as the rings
    // keep the frame: a key frame's block would otherwise hold P frames until every block were that size. When none fits, the
    // largest of those too small is grown, or else the largest of those too large leaves, so that blocks that no longer suit
    // the stream leave the pool in turn.
    CQVBuffer Take(size_t capacity)
    {
        CQVBuffer block;
        CQVBuffer unsuited;
        {
            const std::lock_guard lock(m_mutex);
            const size_t largestFit = capacity + capacity / 2;
            const auto fits = [&](const CQVBuffer& waiting) {
                return waiting.GetCapacity() >= capacity && waiting.GetCapacity() <= largestFit;
            };
            auto chosen = m_blocks.end();
            for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
                if (fits(*it) && (chosen == m_blocks.end() || it->GetCapacity() < chosen->GetCapacity()))
                    chosen = it;
            if (chosen == m_blocks.end())
                chosen = FindLargest(false, capacity);
            if (chosen == m_blocks.end())
                chosen = FindLargest(true, capacity);
            if (chosen != m_blocks.end())
            {
                (chosen->GetCapacity() > largestFit ? unsuited : block).Swap(*chosen);
                chosen->Swap(m_blocks.back());
                m_blocks.pop_back();
            }
        }
        block.Clear();
        block.Reserve(capacity);
        return block;
    }

    void GiveBack(CQVBuffer&& block)
    {
        CQVBuffer surplus;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_poolGone && m_blocks.size() < m_kept && block.GetCapacity() != 0)
                m_blocks.push_back(std::move(block));
            else
                surplus.Swap(block);
        }
    }

    size_t GetWaitingCount() const
    {
        const std::lock_guard lock(m_mutex);
        return m_blocks.size();
    }

    // The records that hold a payload and its count of owners are all of one size.
    void* TakeNode(size_t size)
    {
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
            kept = !m_poolGone && size == m_nodeSize && m_nodes.size() < m_kept;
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
    // Among the blocks too small for `capacity`, or among those too large.
    std::vector<CQVBuffer>::iterator FindLargest(bool tooLarge, size_t capacity)
    {
        auto largest = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it)
            if ((it->GetCapacity() >= capacity) == tooLarge &&
                (largest == m_blocks.end() || it->GetCapacity() > largest->GetCapacity()))
                largest = it;
        return largest;
    }

    mutable std::mutex m_mutex;
    const size_t m_kept;
    std::vector<CQVBuffer> m_blocks;
    std::vector<void*> m_nodes;
    size_t m_nodeSize = 0;
    size_t m_nodesOut = 0; // records of payloads that live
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
