// The server's logic program (docs/automaton.md): gates between the input and the output points, computed every 10 ms on the
// thread "CQVAutomate::ThreadCompute". It owns the gates and the virtual points, and keeps the last changes of every point.
//
// A cycle that would change nothing is not run: the thread sleeps until a point changes (CQVIOBasic's change source) or an edit
// ends, and then computes at once, but never twice within 10 ms. It goes on every 10 ms while a cycle still moves something, or
// while a gate that is not quiet (a running timer) or a polled point (a calendar) is there.
//
// The application owns it. A pass holds the automaton's lock, and so does every operation here; whoever edits a gate or the
// virtual points while it runs holds Lock(), whose release wakes the thread. The histories have a lock of their own, a leaf, so
// that clients never wait for a pass.
#pragma once

#include "Automaton/QVPorteBasic.h"
#include "Bubble/IO/QVListIO.h"
#include "Bubble/QVBubbleDistributor.h"
#include "Bubble/StoreSettings.h"
#include "System/Containers/QVAtomic.h"
#include "platform/Deadline.h"

#include <unordered_map>

class CQVAutomate final : public CQVObject
{
public:
    CQVAutomate();

    std::string_view GetClassName() const override { return "CQVAutomate"; }

    // The automaton's lock for an edit, which the next cycle sees.
    class EditLock
    {
    public:
        EditLock(const CQVCriticalSection& section, CQVThread& thread) : m_lock(section), m_thread(thread) {}
        ~EditLock()
        {
            m_lock.unlock();
            m_thread.Wake();
        }
        EditLock(const EditLock&) = delete;
        EditLock& operator=(const EditLock&) = delete;

    private:
        std::unique_lock<const CQVCriticalSection> m_lock;
        CQVThread& m_thread;
    };
    [[nodiscard]] EditLock Lock() const { return {m_section, m_thread}; }

    bool Start(); // every start resets the gates
    void Stop();

    // What the thread does, for an owner that supplies the ticks itself. A cycle answers whether the next one may change
    // anything even if no point does.
    void Reset();
    bool RunCycle(uint32_t tick);

    static std::unique_ptr<CQVPorteBasic> CreateGate(std::string_view keyword); // null for an unknown one
    const CQVPorteBasic::GateList& GetGateList() const { return m_gates; }
    CQVPorteBasic* AddGate(std::unique_ptr<CQVPorteBasic> gate);
    void DeleteGate(const CQVPorteBasic* gate); // and the links to its outputs

    // After a change to either, rebuild.
    CQVListInputVirtual& GetVirtualInputList() { return m_virtualInputs; }
    CQVListOutputVirtual& GetVirtualOutputs() { return m_virtualOutputs; }

    void SetGateInputLink(CQVPorteBasic& gate, int index, CQVIOBasic* source);
    CQVIOBasic* GetGateInputLink(const CQVPorteBasic& gate, int index) const;

    // Only an output point that has no link yet can be given one; it takes the place of the point that the gate output drove.
    void SetOutputLink(const CQVPorteBasic& gate, int index, CQVIOBasic* point);
    CQVIOBasic* FindOutputLinkedTo(const CQVPorteBasic& gate, int index) const;

    // The lists are the owner's points; the automaton adds its own unless they are there. Both start the histories afresh, and
    // the second also drops every link to a point that is gone.
    void RebuildIOLists(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs);
    void Rebuild(const CQVListIOBasic& inputs, const CQVListIOBasic& outputs);
    void DropDeadLinks(); // that part alone
    void Clear();         // the owner's outputs may still be linked to deleted gates until the next Rebuild

    void ResolveTargets(const TAlertTargets& targets);
    void MoveReferences(CQVGUID from, CQVGUID to);

    // The history of one point: its last ten changes. Null for a constant and for an unknown point.
    DistributorPtr FindStore(CQVGUID point) const;
    std::vector<DistributorPtr> GetStoreList() const; // in the order of the points

    // Whether and how the application records the histories.
    bool IsStored() const { return m_stored; }
    void SetStored(bool stored) { m_stored = stored; }
    TStoreSettings& GetStoreSettings() { return m_storeSettings; }

    void SaveTVX(CQVTVX& tree);
    void LoadTVX(CQVTVX& tree, const CQVListIOBasic& inputs, const CQVListIOBasic& outputs);
    void SaveXML(CQVConfigFile& file);

private:
    [[nodiscard]] auto Hold() const { return std::unique_lock<const CQVCriticalSection>(m_section); } // wakes nobody
    bool Step();
    bool Transfer(const CQVListIOBasic& points, bool (CQVIOBasic::*transfer)());
    void RecordChange(const CQVIOBasic& point) const;

    // The link of an output point to its source, by GUID.
    struct TOutputLink
    {
        CQVGUID output;
        CQVGUID source;
    };

    template <class Form>
    void Save(Form& form);
    bool Exchange(SettingsArchive& archive, std::vector<TOutputLink>& links); // answers whether the program was there
    void ExchangeGates(SettingsArchive& archive);
    void ExchangeSettings(SettingsArchive& archive);
    void ResolveOutputLink(const TOutputLink& link);

    CQVCriticalSection m_section;
    CQVListIOBasic m_inputs;
    CQVListIOBasic m_outputs;
    CQVPorteBasic::GateList m_gates;
    CQVListInputVirtual m_virtualInputs;
    CQVListOutputVirtual m_virtualOutputs;
    CQVAtomic<std::unordered_map<CQVGUID, DistributorPtr>> m_histories;

    bool m_stored = true;
    TStoreSettings m_storeSettings;
    bool m_hasPolledPoint = false;
    platform::Deadline m_nextCycle{0};
    // Last, so that it stops, as it is destroyed, while all that a pass uses is whole.
    mutable CQVThread m_thread{"CQVAutomate::ThreadCompute"}; // mutable for Lock(), which wakes it
};
