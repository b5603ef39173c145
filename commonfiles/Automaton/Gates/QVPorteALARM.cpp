/*
 * Builds the panel out of smaller gates and reports what it does. Each keypad signal becomes a
 * command pulse, m_activation turns pulses and calendar edges into the armed state, and a latch
 * with two delays turns detectors into an alarm. The constructors create the points, register the
 * sub-gates and then wire them. Compute runs the sub-gates first and reads the outputs afterwards,
 * to write the audit log and queue the messages.
 */
#include "Automaton/Gates/QVPorteALARM.h"

#include "Bubble/IO/QVInputs.h"
#include "System/App/Audit.h"
#include "System/App/QVDico.h"

CQVPorteALARM::CQVPorteCLAVIER::CQVPorteCLAVIER() : CQVPorteBasic({"CQVPorteALARM::CQVPorteCLAVIER", "CLAVIER", "Clavier"})
{
    AddInput("Input0");
    AddOutput("Output");
    SetSubGates({&m_rise, &m_either, &m_choice});
    WireSubGates();
}

void CQVPorteALARM::CQVPorteCLAVIER::SetBistable(bool bistable)
{
    // The choice between the two edge detectors is part of the wiring, so a new mode takes effect
    // only through WireSubGates.
    m_bistable = bistable;
    WireSubGates();
}

void CQVPorteALARM::CQVPorteCLAVIER::WireSubGates()
{
    m_rise.SetInputLink(0, GetInput(0));
    m_either.SetInputLink(0, GetInput(0));
    // The constant on the multiplexer's control picks the edge detector: 0 passes its input 1,
    // m_rise, and 1 passes its input 2, m_either.
    m_choice.SetInputLink(0, m_bistable ? static_cast<CQVIOBasic*>(&CQVIO1::Instance()) : &CQVIO0::Instance());
    Connect(m_rise, m_choice, 1);
    Connect(m_either, m_choice, 2);
    LinkOutput(0, m_choice);
}

CQVPorteALARM::CQVPorteACTIVATION::CQVPorteACTIVATION()
    : CQVPorteBasic({"CQVPorteALARM::CQVPorteACTIVATION", "ACTIVATION", "Activation"})
{
    AddInput(Translate("Calendrier"));
    AddNumberedInputs("Input", kWideInputCount);
    AddOutput("Output");
    SetSubGates(
        {&m_command, &m_toggle, &m_commandPulse, &m_armOrDisarm, &m_periodStart, &m_periodEnd, &m_arm, &m_disarm, &m_armed});
    WireSubGates();
}

void CQVPorteALARM::CQVPorteACTIVATION::WireSubGates()
{
    // Unlinked inputs read 0, so unused command inputs neither hide a command nor leave the OR
    // undefined. Input 0 is the calendar and the commands start at 1, hence the shift by one
    // below.
    LinkUnlinkedInputs(CQVIO0::Instance(), 0, kWideInputCount);
    m_periodStart.SetInputLink(0, GetInput(0));
    m_periodEnd.SetInputLink(0, GetInput(0));
    for (int index = 0; index < kWideInputCount; ++index)
        m_command.SetInputLink(index, GetInput(1 + index));
    // Only the changes of m_toggle matter, not its state: either edge gives one pulse. The
    // calendar can therefore change m_armed without the toggle having to agree with it.
    Connect(m_command, m_toggle);
    Connect(m_toggle, m_commandPulse);
    // The present state steers the pulse. With m_armed at 0 it leaves by output 0 and arms; with
    // m_armed at 1 it leaves by output 1 and disarms.
    Connect(m_armed, m_armOrDisarm, 0);
    Connect(m_commandPulse, m_armOrDisarm, 1);

    Connect(m_periodStart, m_arm, 0);
    m_arm.SetInputLink(1, m_armOrDisarm.GetOutput(0));
    Connect(m_periodEnd, m_disarm, 0);
    m_disarm.SetInputLink(1, m_armOrDisarm.GetOutput(1));
    Connect(m_arm, m_armed, CQVPorteRS::kSet);
    Connect(m_disarm, m_armed, CQVPorteRS::kReset);
    LinkOutput(0, m_armed);
}

CQVPorteALARM::CQVPorteALARM() : CQVPorteBasic({"CQVPorteALARM", "ALARM", "Alarme"})
{
    AddInput("Calendar");
    AddNumberedInputs("Keyboard", kKeypadCount);
    AddNumberedInputs("Detector", kDetectorCount);
    for (const char* name : {"Activated", "Not activated", "E-mail"})
        AddOutput(name);
    for (int number = 0; number < kWideInputCount; ++number)
        AddOutput("Output" + std::to_string(number));

    std::vector<CQVPorteBasic*> gates{&m_activation,   &m_anyDetector, &m_notWatching, &m_intrusion,
                                      &m_triggerDelay, &m_armingDelay, &m_disarmed,    &m_alarm};
    // Inserting at begin() + keypad puts the keypads in front of m_activation, in their own order.
    for (int keypad = 0; keypad < kKeypadCount; ++keypad)
        gates.insert(gates.begin() + keypad, &m_keypads[keypad]);
    SetSubGates(std::move(gates));
    WireSubGates();
}

void CQVPorteALARM::WireSubGates()
{
    LinkUnlinkedInputs(CQVIO0::Instance(), 0, GetInputCount() - 1);
    m_activation.SetInputLink(0, GetInput(kCalendar));
    for (int keypad = 0; keypad < kKeypadCount; ++keypad)
    {
        m_keypads[keypad].SetInputLink(0, GetInput(kFirstKeypad + keypad));
        Connect(m_keypads[keypad], m_activation, 1 + keypad);
    }
    for (int detector = 0; detector < kDetectorCount; ++detector)
        m_anyDetector.SetInputLink(detector, GetInput(kFirstDetector + detector));

    // Until the arming delay has run out, m_notWatching holds the intrusion latch in reset, so
    // someone leaving past a detector starts nothing. Afterwards one short detection is enough, as
    // the latch keeps it during the trigger delay. With delays of 30000 and 20000, a detector that
    // fires 35 s after arming gives the alarm at about 55 s.
    Connect(m_activation, m_armingDelay);
    Connect(m_activation, m_disarmed);
    Connect(m_armingDelay, m_notWatching);
    Connect(m_anyDetector, m_intrusion, CQVPorteRS::kSet);
    Connect(m_notWatching, m_intrusion, CQVPorteRS::kReset);
    Connect(m_intrusion, m_triggerDelay);
    Connect(m_triggerDelay, m_alarm, 0);
    // The alarm also needs the armed signal itself, so disarming takes it away without waiting for
    // the latch and the trigger delay to clear.
    Connect(m_armingDelay, m_alarm, 1);

    LinkOutput(kArmedOutput, m_activation);
    LinkOutput(kDisarmedOutput, m_disarmed);
    for (int output = kMailOutput; output < GetOutputCount(); ++output)
        LinkOutput(output, m_alarm);
}

void CQVPorteALARM::Compute(uint32_t tick)
{
    ComputeSubGates(tick);
    if (const std::optional<bool> armed = m_armedEdge.Follow(ReadOutput(kArmedOutput)))
        AuditLog(*armed ? AuditEvent::AlarmEnabled : AuditEvent::AlarmDisabled, {GetName()});
    // An undefined alarm output counts as off here, and only a change to on sends the messages, so
    // a lasting alarm is reported once.
    if (m_alarmEdge.Follow(ReadOutput(kMailOutput).value_or(false)) == true)
    {
        AuditLog(AuditEvent::AlarmTriggered, {GetName()});
        QueueMessages({});
    }
}

void CQVPorteALARM::Exchange(SettingsArchive& archive)
{
    CQVPorteBasic::Exchange(archive);
    ExchangeTime(archive, {"TIME_ACT", "time-activation"}, m_armingDelay);
    ExchangeTime(archive, {"TIME_DEC", "time-trigger"}, m_triggerDelay);

    // Filled with the present modes first, so that keypads whose key is missing keep theirs. When
    // saving, the loop below just sets the same modes again.
    std::array<int32_t, kKeypadCount> bistable;
    std::ranges::transform(m_keypads, bistable.begin(), &CQVPorteCLAVIER::IsBistable);
    archive.Values({"BISTABLE", "bistable"}, bistable);
    for (int keypad = 0; keypad < kKeypadCount; ++keypad)
        SetBistable(keypad, bistable[keypad] != 0);
    ExchangeMessage(archive);
}
