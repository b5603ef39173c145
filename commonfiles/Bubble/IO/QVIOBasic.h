// An I/O point: the unit of state that devices, analytics, clients and the automaton exchange. It has two sides, each with a
// value and an "undefined" flag. The raw side belongs to the world outside (a driver writes an input's and reads an output's),
// the logical side to the automaton's gates. Every cycle, ReadIn carries raw to logical and WriteOut carries logical to raw.
//
// Whoever creates a point owns it; a link owns nothing. Any thread may use the state, the keyword and the owner's name. The
// point's lock is a leaf: no other point and no target is called while it is held.
//
// Every setter that changes a side tells the process-wide change source, after it has let go of the lock, so that the automaton
// sleeps until some point moves.
#pragma once

#include "System/Config/SettingsArchive.h"
#include "System/QVObject.h"

#include <atomic>
#include <mutex>

class WakeSource;

class CQVIOBasic : public CQVObject, public SettingsForms<CQVIOBasic>
{
public:
    CQVIOBasic() { NewGUID(); }

    std::string_view GetClassName() const override { return "CQVIOBasic"; }
    CQVGUID NewGUID(); // draws a GUID and takes it

    // Told of every change of a point, and by whatever a point reads its value from when that value changes.
    static const WakeSource& GetChangeSource();
    static void NotifyChange();

    // Whether its value comes from somewhere that tells nobody of a change (a calendar reads the clock), so that it must be read
    // every cycle.
    virtual bool IsPolled() const { return false; }

    void SetOwnerGUID(CQVGUID guid);
    CQVGUID GetOwnerGUID() const;
    void SetOwnerName(std::string_view name);
    virtual std::string GetOwnerName() const;
    void SetKeyword(std::string_view keyword);
    virtual std::string GetTypeName() const;
    std::string GetFullName() const; // input."Door".'Hall'

    bool IsAnalog() const { return HasFlag(kAnalog); }
    bool IsLogic() const { return !IsAnalog(); }
    bool IsInput() const { return HasFlag(kInput); }
    bool IsOutput() const { return !IsInput(); }
    bool IsVirtual() const { return HasFlag(kVirtual); }
    bool IsConfigurable() const { return HasFlag(kConfigurable); }

    void SetLink(CQVIOBasic* source) { m_link = source; }
    CQVIOBasic* GetLink() const { return m_link; }

    void SetRawUndefined(bool undefined);
    bool IsRawUndefined() const;
    void SetUndefined(bool undefined);
    virtual bool IsUndefined() const;

    // Both answer whether they changed anything.
    virtual bool ReadIn();
    virtual bool WriteOut();

    // Takes the source's logical side; only its undefined flag when one point is logic and the other analog.
    virtual void CopyValue(const CQVIOBasic& source);
    virtual void RefreshFromLink(); // a point without a link becomes undefined and keeps its value

    virtual void CopySettings(const CQVIOBasic& source); // the GUID, the name and the flags

    // The caller opens and closes the point's branch or element.
    virtual void Exchange(SettingsArchive& archive); // an override calls this first

protected:
    static constexpr uint32_t kAnalog = 1;
    static constexpr uint32_t kInput = 2;
    static constexpr uint32_t kVirtual = 4;
    static constexpr uint32_t kConfigurable = 8;

    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on = true);

    // Answers whether the field changed.
    template <class Value>
    static bool Change(Value& field, Value value)
    {
        const bool changed = field != value;
        field = value;
        return changed;
    }

    // Runs `edit` under the lock; when it answers that it changed something, tells the change source.
    template <class Edit>
    void Update(Edit edit)
    {
        bool changed = false;
        {
            const std::lock_guard lock(m_mutex);
            changed = edit();
        }
        if (changed)
            NotifyChange();
    }

    mutable std::mutex m_mutex;
    bool m_rawUndefined = true;
    bool m_undefined = true;

private:
    CQVGUID m_ownerGUID;
    std::string m_ownerName;
    std::string m_keyword = "io";
    std::atomic<uint32_t> m_flags{0};
    std::atomic<CQVIOBasic*> m_link{nullptr};
};

// What a logic point holds for a value that a client writes: 0 for 0, 1 for any other.
constexpr int32_t ToLogicValue(int64_t value)
{
    return value != 0 ? 1 : 0;
}

// 0 is off and any other value is on. A normally-closed point negates its value between the two sides.
class CQVIOLogic : public CQVIOBasic
{
public:
    std::string_view GetClassName() const override { return "CQVIOLogic"; }

    void SetNormallyOpen(bool open) { m_normallyOpen = open; }
    bool IsNormallyOpen() const { return m_normallyOpen; }
    bool IsNormallyClosed() const { return !m_normallyOpen; }

    // Setting a side's value makes that side defined.
    void SetRawValue(int32_t value);
    int32_t GetRawValue() const;
    virtual void SetValue(int32_t value);
    virtual int32_t GetValue() const;

    bool ReadIn() override;
    bool WriteOut() override;
    void CopyValue(const CQVIOBasic& source) override;
    void CopySettings(const CQVIOBasic& source) override;

    void Exchange(SettingsArchive& archive) override;

protected:
    int32_t ThroughPolarity(int32_t value) const { return IsNormallyOpen() ? value : value == 0; }

    int32_t m_value = 0;
    int32_t m_rawValue = 0;

private:
    std::atomic<bool> m_normallyOpen{true};
};

class CQVIOAnalogic : public CQVIOBasic
{
public:
    CQVIOAnalogic() { SetFlag(kAnalog); }

    std::string_view GetClassName() const override { return "CQVIOAnalogic"; }

    // Setting a side's value makes that side defined.
    void SetRawValue(int64_t value);
    int64_t GetRawValue() const;
    virtual void SetValue(int64_t value);
    virtual int64_t GetValue() const;

    bool ReadIn() override;
    bool WriteOut() override;
    void CopyValue(const CQVIOBasic& source) override;

protected:
    int64_t m_value = 0;
    int64_t m_rawValue = 0;
};
