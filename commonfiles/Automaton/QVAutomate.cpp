#include "Automaton/QVAutomate.h"

#include "Bubble/Typed/QVBubbleRecords.h"

#include <algorithm>
#include <unordered_set>

namespace
{

constexpr uint32_t kCycleMs = 10;
constexpr uint32_t kChangesKept = 10;
constexpr uint32_t kStopCycles = 32; // far more than a change takes through the deepest gate

template <class OwnPoints>
void ListOnce(CQVListIOBasic& list, const CQVListIOBasic& given, const OwnPoints& own)
{
    list.DeleteAll();
    std::unordered_set<const CQVIOBasic*> listed;
    const auto add = [&](CQVIOBasic* point) {
        if (!IsConstantPoint(point) && listed.insert(point).second)
            list.Add(point);
    };
    for (CQVIOBasic* point : given)
        add(point);
    for (const auto& point : own)
        add(point.get());
}

// A pass comes after 10 ms of other work, which has pushed the points out of the caches, and each point lives somewhere else
// on the heap. Read one after the other, their first readings would be most of what a pass with few gates costs; asked for all
// at once, they arrive in about the time of one.
void Prefetch(const CQVListIOBasic& points)
{
    constexpr size_t kCacheLine = 64;
    constexpr size_t kPointSize = std::max(sizeof(CQVIOLogic), sizeof(CQVIOAnalogic));
    for (const CQVIOBasic* point : points)
    {
        for (size_t offset = 0; offset < kPointSize; offset += kCacheLine)
            __builtin_prefetch(reinterpret_cast<const char*>(point) + offset);
    }
}

} // namespace

CQVAutomate::CQVAutomate()
{
    m_thread.SetIdleTimeout(platform::kWaitForever);
    m_thread.WakeOn(CQVIOBasic::GetChangeSource());
    m_thread.SetOnStart([this] {
        Reset();
        m_nextCycle = platform::Deadline(0);
        return true;
    });
    m_thread.SetOnStep([this] { return Step(); });
    RebuildIOLists({}, {});
}

// A change that comes sooner than 10 ms after a cycle waits for the next one, as it would for a cycle that never stops.
bool CQVAutomate::Step()
{
    if (!m_nextCycle.HasPassed())
    {
        m_thread.WakeWithin(static_cast<uint32_t>(m_nextCycle.RemainingMs()));
        return false;
    }
    m_nextCycle = platform::Deadline(kCycleMs);
    if (RunCycle(platform::Tick32()))
        m_thread.WakeWithin(kCycleMs);
    return false;
}

bool CQVAutomate::Start()
{
    return m_thread.Start();
}

// A change that the points took before the stop is carried through the gates, as the next cycles would have carried it: an
// alert that it sets off reaches its sender, which stops later and sends it or names it as unsent, rather than vanishing
// unsaid with a cycle that never came. Timers do not run on: the cycles follow one another at once.
void CQVAutomate::Stop()
{
    if (!m_thread.IsStarted())
        return;
    m_thread.Stop();
    for (uint32_t cycle = 0; cycle < kStopCycles && RunCycle(platform::Tick32()); ++cycle)
    {
    }
}

void CQVAutomate::Reset()
{
    const auto lock = Lock();
    for (const auto& gate : m_gates)
        gate->Reset();
    for (const auto& input : m_virtualInputs)
        input->SetUndefined(true);
    for (const auto& output : m_virtualOutputs)
        output->SetRawValue(0);
}

// What a gate sets, and what a point's owner sets, tells the change source by itself; the two sides of a point meet only here.
bool CQVAutomate::RunCycle(uint32_t tick)
{
    const auto lock = Hold();
    Prefetch(m_inputs);
    Prefetch(m_outputs);
    bool moved = Transfer(m_inputs, &CQVIOBasic::ReadIn);
    moved |= Transfer(m_outputs, &CQVIOBasic::ReadIn);

    for (const auto& gate : m_gates)
        gate->RefreshInputs();
    bool quiet = !m_hasPolledPoint;
    for (const auto& gate : m_gates)
    {
        gate->Compute(tick);
        quiet &= gate->IsQuiet();
    }

    for (CQVIOBasic* output : m_outputs)
        output->RefreshFromLink();
    moved |= Transfer(m_inputs, &CQVIOBasic::WriteOut);
    moved |= Transfer(m_outputs, &CQVIOBasic::WriteOut);
    return moved || !quiet;
}

bool CQVAutomate::Transfer(const CQVListIOBasic& points, bool (CQVIOBasic::*transfer)())
{
    bool moved = false;
    for (CQVIOBasic* point : points)
    {
        if ((point->*transfer)())
        {
            RecordChange(*point);
            moved = true;
        }
    }
    return moved;
}

void CQVAutomate::RecordChange(const CQVIOBasic& point) const
{
    const DistributorPtr history = FindStore(point.GetGUID());
    if (!history)
        return;
    CQVBubbleIO change;
    change.Stamp(point.GetGUID());
    change.SetIO(
        {point.IsAnalog() ? TBubbleIO::Kind::Analog : TBubbleIO::Kind::Logic, !point.IsUndefined(), GetLogicalValue(point)});
    history->Add(change);
}

DistributorPtr CQVAutomate::FindStore(CQVGUID point) const
{
    const auto histories = m_histories.Lock();
    const auto found = histories->find(point);
    return found == histories->end() ? nullptr : found->second;
}

std::vector<DistributorPtr> CQVAutomate::GetStoreList() const
{
    const auto lock = Hold();
    std::vector<DistributorPtr> histories;
    for (const CQVListIOBasic* points : {&m_inputs, &m_outputs})
    {
        for (const CQVIOBasic* point : *points)
        {
            if (DistributorPtr history = FindStore(point->GetGUID()))
                histories.push_back(std::move(history));
        }
    }
    return histories;
}

CQVPorteBasic* CQVAutomate::AddGate(std::unique_ptr<CQVPorteBasic> gate)
{
    const auto lock = Lock();
    return m_gates.Add(std::move(gate));
}

void CQVAutomate::DeleteGate(const CQVPorteBasic* gate)
{
    const auto lock = Lock();
    m_gates.Delete(gate);
    DropDeadLinks();
}

void CQVAutomate::SetGateInputLink(CQVPorteBasic& gate, int index, CQVIOBasic* source)
{
    const auto lock = Lock();
    gate.SetInputLink(index, source);
}

CQVIOBasic* CQVAutomate::GetGateInputLink(const CQVPorteBasic& gate, int index) const
{
    const CQVIOBasic* input = gate.GetInput(index);
    return input ? input->GetLink() : nullptr;
}

void CQVAutomate::SetOutputLink(const CQVPorteBasic& gate, int index, CQVIOBasic* point)
{
    const auto lock = Lock();
    if (!gate.GetOutput(index) || !m_outputs.Contains(point) || point->GetLink())
        return;
    if (CQVIOBasic* former = FindOutputLinkedTo(gate, index))
        former->SetLink(nullptr);
    point->SetLink(gate.GetOutput(index));
}

CQVIOBasic* CQVAutomate::FindOutputLinkedTo(const CQVPorteBasic& gate, int index) const
{
    const auto lock = Hold();
    const CQVIOBasic* source = gate.GetOutput(index);
    return source ? m_outputs.FindIf([source](const CQVIOBasic& point) { return point.GetLink() == source; }) : nullptr;
}

void CQVAutomate::RebuildIOLists(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs)
{
    const auto lock = Lock();
    ListOnce(m_inputs, inputs, m_virtualInputs);
    ListOnce(m_outputs, outputs, m_virtualOutputs);

    std::unordered_map<CQVGUID, DistributorPtr> histories;
    for (const CQVListIOBasic* points : {&m_inputs, &m_outputs})
    {
        for (const CQVIOBasic* point : *points)
        {
            const auto history = std::make_shared<CQVBubbleDistributor>(kChangesKept, 0, kRecordedRingMegabytes);
            history->SetStreamGUID(point->GetGUID());
            histories.emplace(point->GetGUID(), history);
        }
    }
    m_histories = std::move(histories);
    m_hasPolledPoint = m_inputs.FindIf([](const CQVIOBasic& point) { return point.IsPolled(); }) ||
                       m_outputs.FindIf([](const CQVIOBasic& point) { return point.IsPolled(); });
    m_inputs.Add(&CQVIO0::Instance());
    m_inputs.Add(&CQVIO1::Instance());
}

void CQVAutomate::Rebuild(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs)
{
    const auto lock = Lock();
    RebuildIOLists(inputs, outputs);
    DropDeadLinks();
}

void CQVAutomate::DropDeadLinks()
{
    const auto lock = Lock();
    for (const auto& gate : m_gates)
        gate->RevalidateLinks(m_inputs, m_outputs, m_gates);
    for (CQVIOBasic* output : m_outputs)
    {
        const CQVIOBasic* source = output->GetLink();
        const auto drivesIt = [source](const CQVPorteBasic& gate) { return gate.HasOutput(source); };
        if (source && !m_inputs.Contains(source) && !m_outputs.Contains(source) && !m_gates.FindIf(drivesIt))
            output->SetLink(nullptr);
    }
}

void CQVAutomate::Clear()
{
    const auto lock = Lock();
    m_gates.DeleteAll();
    m_virtualInputs.DeleteAll();
    m_virtualOutputs.DeleteAll();
    RebuildIOLists({}, {});
}

void CQVAutomate::ResolveTargets(const TAlertTargets& targets)
{
    const auto lock = Lock();
    for (const auto& gate : m_gates)
        gate->ResolveTargets(targets);
}

void CQVAutomate::MoveReferences(CQVGUID from, CQVGUID to)
{
    const auto lock = Lock();
    for (const auto& gate : m_gates)
        gate->MoveReference(from, to);
}
