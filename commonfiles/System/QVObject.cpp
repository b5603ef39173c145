#include "System/QVObject.h"

#include "System/QVTime.h"

#include <atomic>

namespace
{

std::atomic<CQVApp*> g_app{nullptr};

} // namespace

// The low word would take centuries to wrap, so a counter is all it needs.
CQVGUID CQVObject::NewGUID()
{
    static const uint64_t seed = GetCurrentFileTime();
    static std::atomic<uint64_t> issued{0};
    return {seed, issued.fetch_add(1, std::memory_order_relaxed)};
}

CQVApp* GetApp()
{
    return g_app;
}

void SetApp(CQVApp* app)
{
    g_app = app;
}
