/*
 * Builds the alert timing and the latched event by wiring simple gates together, without a Compute
 * of their own. A trigger passes a delay and an edge detector, then a condition that also needs
 * the calendar and m_ready. An alert starts the output pulse and a lock-out, which keeps m_ready
 * false until its delay ends. The event puts an edge detector before that timing and a latch
 * behind it.
 */
#include "Automaton/Gates/QVPorteTEMPOCALENDRIER.h"

#include "Bubble/IO/QVInputs.h"

namespace
{

constexpr uint32_t kDefaultLockOutMs = 5000;
constexpr uint32_t kDefaultHoldMs = 1000;

} // namespace

void ExchangeTime(SettingsArchive& archive, SettingsArchive::TKey key, CQVPorteTimer& timer)
{
    uint32_t time = timer.GetTime();
    archive.Value(key, time);
    timer.SetTime(time);
}

CQVPorteTEMPOCALENDRIER::CQVPorteTEMPOCALENDRIER(const TKind& kind) : CQVPorteBasic(kind)
{
    AddInput("Input");
    AddInput("Calendar");
    AddOutput("Output");
    SetTimeInterAlert(kDefaultLockOutMs);
    SetTimeMaintient(kDefaultHoldMs);
    SetSubGates({&m_triggerDelay, &m_condition, &m_alertEdge, &m_ready, &m_lockOut, &m_lockOutDelay, &m_triggerEdge, &m_hold});
    WireSubGates();
}

void CQVPorteTEMPOCALENDRIER::WireSubGates()
{
    LinkUnlinkedInputs(CQVIO1::Instance(), kCalendar, kCalendar);
    m_triggerDelay.SetInputLink(0, GetInput(kInput));
    Connect(m_triggerDelay, m_triggerEdge);

    m_condition.SetInputLink(0, GetInput(kCalendar));
    Connect(m_triggerEdge, m_condition, 1);
    Connect(m_ready, m_condition, 2);
    Connect(m_condition, m_alertEdge);

    // A trigger during the lock-out is lost, not postponed, since its edge lasts one cycle: with
    // 5000 ms, after an alert at 0 one at 3000 does nothing and one at 6000 counts.
    Connect(m_alertEdge, m_lockOut, CQVPorteRS::kSet);
    Connect(m_alertEdge, m_ready, CQVPorteRS::kReset);
    Connect(m_lockOut, m_lockOutDelay);
    Connect(m_lockOutDelay, m_lockOut, CQVPorteRS::kReset);
    Connect(m_lockOutDelay, m_ready, CQVPorteRS::kSet);

    Connect(m_condition, m_hold);
    LinkOutput(0, m_hold);
}

void CQVPorteTEMPOCALENDRIER::Reset()
{
    CQVPorteBasic::Reset();
    // Once false, m_ready is set only in the wake of an alert, which itself needs m_ready, so
    // without this first true no alert could ever come.
    m_ready.SetState(true);
}

void CQVPorteTEMPOCALENDRIER::Exchange(SettingsArchive& archive)
{
    CQVPorteBasic::Exchange(archive);
    ExchangeTime(archive, {"TIME", "time"}, m_triggerDelay);
    ExchangeTime(archive, {"TIME_INTER_ALERT", "time-between-alert"}, m_lockOutDelay);
    ExchangeTime(archive, {"TIME_MAINTIENT", "timme-keep-alert"}, m_hold);
}

CQVPorteEVENT::CQVPorteEVENT() : CQVPorteBasic({"CQVPorteEVENT", "EVENT", "Evénement"})
{
    AddInput("Ack");
    AddInput("Input");
    AddInput("Calendar");
    AddOutput("Output");
    SetSubGates({&m_rise, &m_fall, &m_either, &m_timing, &m_latch});
    WireSubGates();
}

void CQVPorteEVENT::SetRule(Rule rule)
{
    m_rule = rule;
    WireSubGates();
}

void CQVPorteEVENT::WireSubGates()
{
    const std::array<CQVPorteBasic*, 3> edges{&m_rise, &m_fall, &m_either};
    for (CQVPorteBasic* edge : edges)
        edge->SetInputLink(0, GetInput(kInput));
    // A rule outside 0 to 2 connects nothing; -1 turns into a huge size_t and fails the same test.
    // A single edge is true for one cycle, so it gets through m_timing only with a trigger delay
    // of 0, the default.
    if (const auto chosen = static_cast<size_t>(m_rule); chosen < edges.size())
        Connect(*edges[chosen], m_timing, CQVPorteTEMPOCALENDRIER::kInput);
    m_timing.SetInputLink(CQVPorteTEMPOCALENDRIER::kCalendar, GetInput(kCalendar));
    Connect(m_timing, m_latch, CQVPorteRS::kSet);
    m_latch.SetInputLink(CQVPorteRS::kReset, GetInput(kAcknowledge));
    LinkOutput(0, m_latch);
}

void CQVPorteEVENT::Exchange(SettingsArchive& archive)
{
    CQVPorteBasic::Exchange(archive);
    auto rule = static_cast<int32_t>(m_rule);
    archive.Value({"RULE", "rule"}, rule);
    archive.Section({"TEMPOCAL", "temporisation"}, [&] { archive.Object(m_timing); });
    // Through SetRule, because the rule takes effect only in the wiring.
    SetRule(static_cast<Rule>(rule));
}
