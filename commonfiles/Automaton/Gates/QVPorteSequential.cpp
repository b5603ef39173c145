/*
 * Computes the gates that keep something between cycles: a timer's state and start tick, a latch's
 * bit, or an edge detector's last reading. A Compute both advances this memory and sets the
 * output, so it has to run once a cycle. Reset clears the memory but keeps a timer's duration. The
 * last two gates are only wired together from others.
 */
#include "Automaton/Gates/QVPorteSequential.h"

#include "Bubble/IO/QVInputs.h"

CQVPorteTimer::CQVPorteTimer(const TKind& kind) : CQVPorteBasic(kind)
{
    AddInput("Input");
    AddOutput("Output");
}

void CQVPorteTimer::Reset()
{
    CQVPorteBasic::Reset();
    m_state = State::Idle;
}

void CQVPorteTimer::StartTiming(uint32_t tick)
{
    m_startTick = tick;
    m_state = State::Timing;
}

void CQVPorteTimer::Exchange(SettingsArchive& archive)
{
    CQVPorteBasic::Exchange(archive);
    archive.Value({"TIME", "time"}, m_durationMs);
}

void CQVPorteDELAI::Compute(uint32_t tick)
{
    if (!In(0).IsTrue())
        m_state = State::Idle;
    else if (m_state == State::Idle)
        StartTiming(tick);
    // Tested after the start, so that a time of 0 is over in the same Compute. The unsigned
    // difference survives the wrap of the tick: from 4294967290 to 10 it is 16 ms.
    if (IsTimeOver(tick))
        m_state = State::On;
    Out(0, m_state == State::On);
}

void CQVPorteTEMPO::Compute(uint32_t tick)
{
    if (!In(0).defined)
    {
        m_state = State::Idle;
        return Out(0, std::nullopt);
    }
    if (m_state == State::Idle && In(0).IsTrue())
        m_state = State::On;
    if (m_state == State::On && !In(0).IsTrue())
        StartTiming(tick);
    if (IsTimeOver(tick))
        m_state = State::Idle;
    Out(0, m_state != State::Idle);
}

CQVPorteRS::CQVPorteRS() : CQVPorteBasic({"CQVPorteRS", "RS", "Bascule RS"})
{
    AddInput("Set");
    AddInput("Reset");
    AddOutput("Output");
}

void CQVPorteRS::Reset()
{
    CQVPorteBasic::Reset();
    m_state = false;
}

void CQVPorteRS::Compute(uint32_t)
{
    m_state = (m_state || In(kSet).IsTrue()) && !In(kReset).IsTrue();
    Out(0, m_state);
}

CQVPorteEdge::CQVPorteEdge(const TKind& kind) : CQVPorteBasic(kind)
{
    AddInput("Input");
    AddOutput("Output");
}

void CQVPorteEdge::Reset()
{
    CQVPorteBasic::Reset();
    m_previous.reset();
}

std::optional<int64_t> CQVPorteEdge::TakePrevious()
{
    return std::exchange(m_previous, In(0).defined ? std::optional(In(0).value) : std::nullopt);
}

void CQVPorteBASCULE::Reset()
{
    CQVPorteEdge::Reset();
    m_state = false;
}

void CQVPorteBASCULE::Compute(uint32_t)
{
    // TakePrevious stands first because it must run in every cycle: behind the other test it would
    // be skipped on a 0, and the next rise would find no 0 before it. The readings 0, 1, 1, 0, 1
    // give the states false, true, true, true, false.
    if (TakePrevious() == 0 && In(0).IsTrue())
        m_state = !m_state;
    Out(0, m_state);
}

CQVPorteFRONTMD::CQVPorteFRONTMD() : CQVPorteBasic({"CQVPorteFRONTMD", "FRONTMD", "Front"})
{
    AddInput("Input");
    AddOutput("Output");
    SetSubGates({&m_rise, &m_fall, &m_either});
    WireSubGates();
}

void CQVPorteFRONTMD::WireSubGates()
{
    m_rise.SetInputLink(0, GetInput(0));
    m_fall.SetInputLink(0, GetInput(0));
    Connect(m_rise, m_either, 0);
    Connect(m_fall, m_either, 1);
    LinkOutput(0, m_either);
}

CQVPortePTZSELECTION::CQVPortePTZSELECTION() : CQVPorteBasic({"CQVPortePTZSELECTION", "PTZSELECTION", "Sélection PTZ"})
{
    AddInput("Input");
    AddOutput("Preset-Guardtour");
    SetInputLink(0, &CQVIO0::Instance());
    SetSubGates({&m_rise});
    WireSubGates();
}

void CQVPortePTZSELECTION::WireSubGates()
{
    m_rise.SetInputLink(0, GetInput(0));
    LinkOutput(0, m_rise);
}
