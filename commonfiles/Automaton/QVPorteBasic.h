// The base of every logic gate ("porte"): a fixed set of input and output points, and a rule. Values have three states: true,
// false and undefined. Each cycle the automaton first refreshes the inputs of all gates from their links and only then computes
// them, so every link between two gates, and between the sub-gates of a composite, is one cycle late (docs/automaton.md).
//
// The automaton owns the gates; a composite holds its sub-gates by value. A gate has no lock: the cycle and whoever edits a gate
// both hold the automaton's. The automaton's thread runs the gates; the windows edit them from the GUI thread.
#pragma once

#include "Bubble/IO/QVIOBasic.h"
#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVList.h"

class CQVListAlarm;
class CQVListContact;
class CQVListFTPAlert;
class CQVListIOBasic;

// What alert gates refer to by GUID.
struct TAlertTargets
{
    const CQVListContact& contacts;
    const CQVListAlarm& alarms;
    const CQVListFTPAlert& ftpAlerts;
};

class CQVPorteBasic : public CQVObject, public SettingsForms<CQVPorteBasic>
{
public:
    using GateList = CQVList<CQVPorteBasic>;

    CQVPorteBasic(const CQVPorteBasic&) = delete;
    CQVPorteBasic& operator=(const CQVPorteBasic&) = delete;

    std::string_view GetClassName() const override { return m_kind.className; }
    const std::string& GetTypeName() const { return m_typeName; }
    std::string GetDisplayName() const;   // translated
    std::string GetFrenchCaption() const; // "Porte Et", which a window translates whole: "And gate" in English

    // Null outside the gate's points.
    CQVIOBasic* GetInput(int index) const;
    CQVIOBasic* GetOutput(int index) const;
    int GetInputCount() const { return static_cast<int>(m_inputs.size()); }
    int GetOutputCount() const { return static_cast<int>(m_outputs.size()); }
    bool HasOutput(const CQVIOBasic* point) const;
    void SetInputLink(int index, CQVIOBasic* source); // null unlinks; a source of the other kind is ignored

    virtual void Reset();
    void RefreshInputs();
    virtual void Compute(uint32_t tick) { ComputeSubGates(tick); } // `tick` is the cycle's, in milliseconds; it wraps

    // Whether it needs a cycle only after a point has changed, its own outputs included: a rule of its inputs and of their last
    // values, with no clock. While every gate is quiet, the automaton sleeps until a point changes.
    virtual bool IsQuiet() const { return false; }

    // After loading, links the inputs to the points whose GUIDs were stored. After a change, drops the links to points that are
    // gone.
    void ResolveLinks(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs, const GateList& gates);
    void RevalidateLinks(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs, const GateList& gates);
    static CQVIOBasic* FindGateOutputByGUID(CQVGUID guid, const GateList& gates, const CQVPorteBasic* except = nullptr);

    // For the alert gates: bind what they name by GUID, and follow a camera or a contact that takes a new one.
    virtual void ResolveTargets(const TAlertTargets&) {}
    virtual void MoveReference(CQVGUID /*from*/, CQVGUID /*to*/) {}

    // The caller opens and closes the gate's branch or element.
    virtual void Exchange(SettingsArchive& archive); // an override calls this first

protected:
    struct TKind
    {
        std::string_view className;
        std::string_view keyword;
        std::string_view label; // in French
    };

    enum class PointKind
    {
        Logic,
        Analog
    };

    // An input as this cycle found it. An undefined one still has the value that its source last held.
    struct TSignal
    {
        int64_t value = 0;
        bool defined = false;
        bool linked = false;

        bool IsTrue() const { return defined && value != 0; }
    };

    static constexpr int kWideInputCount = 32;

    explicit CQVPorteBasic(const TKind& kind);

    // For constructors.
    void AddInput(std::string_view name, PointKind kind = PointKind::Logic);
    void AddNumberedInputs(const std::string& prefix, int count, PointKind kind = PointKind::Logic);
    void AddOutput(std::string_view name, PointKind kind = PointKind::Logic);
    void SetSubGates(std::vector<CQVPorteBasic*> gatesInComputingOrder) { m_subGates = std::move(gatesInComputingOrder); }

    // For wiring.
    virtual void WireSubGates() {}
    void LinkUnlinkedInputs(CQVIOBasic& constant, int first, int last);
    void LinkOutput(int index, const CQVPorteBasic& source) { GetOutput(index)->SetLink(source.GetOutput(0)); }
    static void Connect(const CQVPorteBasic& source, CQVPorteBasic& target, int input = 0);

    // For rules.
    const TSignal& In(int index) const { return m_inputs[index].signal; }
    void Out(int index, std::optional<int64_t> value); // nothing is undefined
    void Pass(int output, const TSignal& signal) { Out(output, signal.defined ? std::optional(signal.value) : std::nullopt); }
    std::optional<bool> ReadOutput(int index) const;
    void ComputeSubGates(uint32_t tick); // then every output takes the value of its link

private:
    struct TInput
    {
        std::unique_ptr<CQVIOBasic> point;
        CQVGUID storedLink;
        TSignal signal;
        std::optional<const CQVIOBasic*> settledOn; // a constant, or no link, whose value has been taken already
    };

    static std::unique_ptr<CQVIOBasic> MakePoint(std::string_view name, PointKind kind);
    static void Refresh(TInput& input);
    void ExchangeInput(SettingsArchive& archive, TInput& input);

    TKind m_kind;
    std::string m_typeName;
    std::vector<TInput> m_inputs;
    std::vector<std::unique_ptr<CQVIOBasic>> m_outputs;
    std::vector<CQVPorteBasic*> m_subGates;
};

// The three constant points of the process.
std::array<CQVIOBasic*, 3> GetConstantPoints();
bool IsConstantPoint(const CQVIOBasic* point);

int64_t GetLogicalValue(const CQVIOBasic& point);
