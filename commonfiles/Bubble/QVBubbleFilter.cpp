#include "Bubble/QVBubbleFilter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

bool HasSlot(const std::vector<DistributorPtr>& slots, int index)
{
    return index >= 0 && index < std::ssize(slots);
}

} // namespace

CQVBubbleFilter::CQVBubbleFilter() : m_thread("CQVBubbleFilter", [this] { return ThreadStep(); })
{
    m_thread.SetOnStart([this] { return ThreadInit(); });
    m_thread.SetOnStop([this] { ThreadExit(); });
}

// Too late for the parts of a derived class, which its thread may still have been using: delete or the owner stopped it before.
// A debug build ends the process on a filter that nobody stopped, so that the owner that forgot shows in the first test.
CQVBubbleFilter::~CQVBubbleFilter()
{
#ifndef NDEBUG
    if (m_started)
    {
        std::fprintf(stderr, "filter '%s' destroyed while started: delete or its owner stops it first\n",
                     std::string(m_thread.GetName()).c_str());
        std::fflush(stderr);
        std::abort();
    }
#endif
    CQVBubbleFilter::Stop();
}

void CQVBubbleFilter::Prepare()
{
    if (!m_thread.IsStarted())
        m_thread.SetName(GetClassName());
    const std::scoped_lock lock(m_mutex);
    for (const DistributorPtr& output : m_outputs)
        output->Clear();
}

bool CQVBubbleFilter::Start()
{
    const std::scoped_lock lock(m_startStop);
    if (m_started)
        return true;
    Prepare();
    m_started = true; // before the first step can look
    m_started = m_thread.Start();
    return m_started;
}

void CQVBubbleFilter::Stop()
{
    const std::scoped_lock lock(m_startStop);
    if (m_started.exchange(false))
        m_thread.Stop();
}

void CQVBubbleFilter::RequestStop()
{
    if (m_started)
        m_thread.RequestStop();
}

void CQVBubbleFilter::SetInput(int index, DistributorPtr distributor)
{
    const std::scoped_lock lock(m_mutex);
    const std::lock_guard inputsLock(m_inputsMutex);
    if (!HasSlot(m_inputs, index))
        return;
    const DistributorPtr previous = std::exchange(m_inputs[index], distributor);
    if (previous && std::ranges::count(m_inputs, previous) == 0)
        m_thread.StopWakingOn(previous->GetWakeSource());
    if (distributor)
        m_thread.WakeOn(distributor->GetWakeSource());
    m_thread.Wake();
}

DistributorPtr CQVBubbleFilter::GetInput(int index) const
{
    const std::lock_guard lock(m_inputsMutex);
    return HasSlot(m_inputs, index) ? m_inputs[index] : nullptr;
}

DistributorPtr CQVBubbleFilter::GetOutput(int index) const
{
    return HasSlot(m_outputs, index) ? m_outputs[index] : nullptr;
}

void CQVBubbleFilter::AddInput()
{
    m_inputs.emplace_back();
}

CQVBubbleDistributor& CQVBubbleFilter::AddOutput(uint32_t maxCount, uint32_t maxAgeMs, uint32_t maxMegabytes)
{
    return *m_outputs.emplace_back(std::make_shared<CQVBubbleDistributor>(maxCount, maxAgeMs, maxMegabytes));
}
