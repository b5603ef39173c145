/*
 * Gives gates their points, their links and their part in the automaton's cycle. A derived
 * constructor adds the points; from then on RefreshInputs copies the linked sources into the
 * inputs' signals, and Compute works from those signals and sets outputs through Out. Reset makes
 * the points undefined and forces the next refresh to read them again. Links are pointers while
 * the program runs and GUIDs in an archive: Exchange moves the GUIDs, ResolveLinks turns them into
 * pointers, and RevalidateLinks drops pointers whose point has gone.
 */
#include "Automaton/QVPorteBasic.h"

#include "Bubble/IO/QVListIO.h"
#include "System/App/QVDico.h"

std::array<CQVIOBasic*, 3> GetConstantPoints()
{
    return {&CQVIO0::Instance(), &CQVIO1::Instance(), &CQVIOAna0::Instance()};
}

// Only the address is compared, so the pointer may be null or lead to a deleted point;
// RevalidateLinks counts on this.
bool IsConstantPoint(const CQVIOBasic* point)
{
    static const auto constants = GetConstantPoints();
    return std::ranges::find(constants, point) != constants.end();
}

// The cast follows IsAnalog, so a point must be of the class it reports. An undefined point still
// yields the value it holds, and callers test IsUndefined themselves.
int64_t GetLogicalValue(const CQVIOBasic& point)
{
    return point.IsAnalog() ? static_cast<const CQVIOAnalogic&>(point).GetValue()
                            : static_cast<const CQVIOLogic&>(point).GetValue();
}

CQVPorteBasic::CQVPorteBasic(const TKind& kind) : m_kind(kind), m_typeName(kind.keyword)
{
    // A new gate has an identity at once; loading replaces it in Exchange.
    SetGUID(NewGUID());
}

std::string CQVPorteBasic::GetDisplayName() const
{
    return Translate(m_kind.label);
}

// One text, since languages put the word for a gate on either side of its kind.
std::string CQVPorteBasic::GetFrenchCaption() const
{
    return "Porte " + std::string(m_kind.label);
}

std::unique_ptr<CQVIOBasic> CQVPorteBasic::MakePoint(std::string_view name, PointKind kind)
{
    // Points are allocated one by one, so their addresses, which links hold, survive the growth of
    // the vectors.
    std::unique_ptr<CQVIOBasic> point;
    if (kind == PointKind::Analog)
        point = std::make_unique<CQVIOAnalogic>();
    else
        point = std::make_unique<CQVIOLogic>();
    point->SetName(name);
    return point;
}

void CQVPorteBasic::AddInput(std::string_view name, PointKind kind)
{
    m_inputs.push_back({MakePoint(name, kind)});
}

void CQVPorteBasic::AddNumberedInputs(const std::string& prefix, int count, PointKind kind)
{
    // Numbers start at 0: prefix "E" and count 3 give E0, E1 and E2.
    for (int number = 0; number < count; ++number)
        AddInput(prefix + std::to_string(number), kind);
}

void CQVPorteBasic::AddOutput(std::string_view name, PointKind kind)
{
    m_outputs.push_back(MakePoint(name, kind));
}

CQVIOBasic* CQVPorteBasic::GetInput(int index) const
{
    return index >= 0 && index < GetInputCount() ? m_inputs[index].point.get() : nullptr;
}

CQVIOBasic* CQVPorteBasic::GetOutput(int index) const
{
    return index >= 0 && index < GetOutputCount() ? m_outputs[index].get() : nullptr;
}

bool CQVPorteBasic::HasOutput(const CQVIOBasic* point) const
{
    return std::ranges::any_of(m_outputs, [point](const auto& output) { return output.get() == point; });
}

void CQVPorteBasic::SetInputLink(int index, CQVIOBasic* source)
{
    // GetInput gives null for an index out of range, so such a call does nothing.
    if (CQVIOBasic* input = GetInput(index); input && (!source || source->IsAnalog() == input->IsAnalog()))
        input->SetLink(source);
}

void CQVPorteBasic::LinkUnlinkedInputs(CQVIOBasic& constant, int first, int last)
{
    // Both ends are included and must exist, since GetInput's result is used without a test. An
    // input that already has a link keeps it.
    for (int index = first; index <= last; ++index)
    {
        if (!GetInput(index)->GetLink())
            SetInputLink(index, &constant);
    }
}

void CQVPorteBasic::Connect(const CQVPorteBasic& source, CQVPorteBasic& target, int input)
{
    target.SetInputLink(input, source.GetOutput(0));
}

void CQVPorteBasic::Reset()
{
    for (TInput& input : m_inputs)
    {
        input.point->SetUndefined(true);
        input.signal.defined = false;
        // Without this, an input on a constant would still count as settled, and RefreshInputs
        // would leave it undefined for good.
        input.settledOn.reset();
    }
    for (const auto& output : m_outputs)
        output->SetUndefined(true);
    for (CQVPorteBasic* gate : m_subGates)
        gate->Reset();
    WireSubGates();
}

void CQVPorteBasic::RefreshInputs()
{
    // Most inputs of the wide gates sit on a constant for good, and are not worth four locks every cycle.
    for (TInput& input : m_inputs)
    {
        // An empty settledOn differs from every link, even a null one, so an unsettled input is
        // read each cycle. A settled one is read again as soon as its link changes.
        if (input.settledOn != input.point->GetLink())
            Refresh(input);
    }
    for (CQVPorteBasic* gate : m_subGates)
        gate->RefreshInputs();
}

void CQVPorteBasic::Refresh(TInput& input)
{
    const CQVIOBasic* source = input.point->GetLink();
    input.point->RefreshFromLink();
    input.signal = {GetLogicalValue(*input.point), !input.point->IsUndefined(), source != nullptr};
    // For an unlinked input this holds a null pointer, which is not the same as holding nothing:
    // it means that the absence of a link has been dealt with.
    input.settledOn = !source || IsConstantPoint(source) ? std::optional(source) : std::nullopt;
}

void CQVPorteBasic::Out(int index, std::optional<int64_t> value)
{
    CQVIOBasic& output = *m_outputs[index];
    if (!value)
        output.SetUndefined(true);
    else if (output.IsAnalog())
        static_cast<CQVIOAnalogic&>(output).SetValue(*value);
    else
        static_cast<CQVIOLogic&>(output).SetValue(static_cast<int32_t>(*value));
}

std::optional<bool> CQVPorteBasic::ReadOutput(int index) const
{
    const CQVIOBasic& output = *m_outputs[index];
    // Undefined stays distinct from false; an analog output at 5 reads as true.
    return output.IsUndefined() ? std::nullopt : std::optional(GetLogicalValue(output) != 0);
}

void CQVPorteBasic::ComputeSubGates(uint32_t tick)
{
    for (CQVPorteBasic* gate : m_subGates)
        gate->Compute(tick);
    // This must follow the sub-gates, so that the composite shows what they computed in this cycle
    // and not in the one before.
    for (const auto& output : m_outputs)
        output->RefreshFromLink();
}

CQVIOBasic* CQVPorteBasic::FindGateOutputByGUID(CQVGUID guid, const GateList& gates, const CQVPorteBasic* except)
{
    for (const auto& gate : gates)
    {
        const auto found = std::ranges::find(gate->m_outputs, guid, &CQVIOBasic::GetGUID);
        if (gate.get() != except && found != gate->m_outputs.end())
            return found->get();
    }
    return nullptr;
}

void CQVPorteBasic::ResolveLinks(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs, const GateList& gates)
{
    // Looks among the constants first, then the inputs, the outputs and the other gates; the first
    // match wins, and null means that the source no longer exists.
    const auto findSource = [&](CQVGUID guid) {
        const auto constants = GetConstantPoints();
        if (const auto constant = std::ranges::find(constants, guid, &CQVIOBasic::GetGUID); constant != constants.end())
            return *constant;
        CQVIOBasic* point = inputs.FindByGUID(guid);
        point = point ? point : outputs.FindByGUID(guid);
        return point ? point : FindGateOutputByGUID(guid, gates, this);
    };
    for (TInput& input : m_inputs)
        input.point->SetLink(input.storedLink.IsNull() ? nullptr : findSource(input.storedLink));
    // The loop has just replaced every input link, including any that earlier wiring had set, so
    // the wiring is done again.
    WireSubGates();
}

// The source may have been deleted, so its address is all that can be looked at.
void CQVPorteBasic::RevalidateLinks(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs, const GateList& gates)
{
    for (TInput& input : m_inputs)
    {
        const CQVIOBasic* source = input.point->GetLink();
        const auto feedsIt = [&](const CQVPorteBasic& gate) { return &gate != this && gate.HasOutput(source); };
        if (source && !IsConstantPoint(source) && !inputs.Contains(source) && !outputs.Contains(source) && !gates.FindIf(feedsIt))
            input.point->SetLink(nullptr);
    }
}

void CQVPorteBasic::Exchange(SettingsArchive& archive)
{
    CQVGUID guid = GetGUID();
    std::string name = GetName();
    archive.Value({"GUID", "identifier"}, guid);
    if (!archive.IsXml())
        archive.Value({"TYPE", "type"}, m_typeName);
    archive.Value({"NAME", "name"}, name);
    if (archive.IsXml())
        archive.Value({"TYPE", "type"}, m_typeName);
    if (archive.IsLoading())
    {
        SetGUID(guid);
        SetName(name);
        // An unlinked input is saved without a LINK value, so a GUID from before the load would
        // otherwise survive and be resolved.
        for (TInput& input : m_inputs)
            input.storedLink.Clear();
    }

    archive.Sections({"INPUT", "input"}, m_inputs.size(), [&](size_t index) {
        // An archive may hold more sections than this gate has points; the extra ones are skipped.
        if (index < m_inputs.size())
            ExchangeInput(archive, m_inputs[index]);
    });
    archive.Sections({"OUTPUT", "output"}, m_outputs.size(), [&](size_t index) {
        if (index < m_outputs.size())
            archive.Object(*m_outputs[index]);
    });
}

void CQVPorteBasic::ExchangeInput(SettingsArchive& archive, TInput& input)
{
    archive.Object(*input.point);
    const CQVIOBasic* source = input.point->GetLink();
    // The GUID is taken from the live link at the moment of saving, as storedLink may date from
    // the last load.
    if (!archive.IsLoading() && source)
        input.storedLink = source->GetGUID();
    if (archive.IsLoading() || source)
        archive.Value({"LINK", "link"}, input.storedLink);
}
