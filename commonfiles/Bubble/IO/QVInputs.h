// The general input points and the three constants. A state input keeps what its source last wrote. A pulse ("mono") input goes
// back to rest at the end of the one cycle that saw it active, so an event is seen exactly once. QVIOBasic.h has the threads and
// locks.
#pragma once

#include "Bubble/IO/QVIOBasic.h"

class CQVInputLogic : public CQVIOLogic
{
public:
    CQVInputLogic();

    std::string_view GetClassName() const override { return "CQVInputLogic"; }
    bool WriteOut() override { return false; }

    // Selects the keyword of the event inputs (QVEventInputs.h).
    void SetEventType(int32_t type) { m_eventType = type; }
    int32_t GetEventType() const { return m_eventType; }

private:
    std::atomic<int32_t> m_eventType{-1};
};

class CQVInputLogicMono : public CQVInputLogic
{
public:
    std::string_view GetClassName() const override { return "CQVInputLogicMono"; }
    bool WriteOut() override; // a second pulse raised since ReadIn is absorbed
};

// A pulse input that can be set to keep its state.
class CQVInputBistable : public CQVInputLogicMono
{
public:
    void SetBistable(bool bistable) { m_bistable = bistable; }
    bool IsBistable() const { return m_bistable; }
    bool WriteOut() override { return !IsBistable() && CQVInputLogicMono::WriteOut(); }

protected:
    explicit CQVInputBistable(bool bistable) : m_bistable(bistable) {}

private:
    std::atomic<bool> m_bistable;
};

// An input that users and clients write.
class CQVInputVirtual : public CQVInputBistable
{
public:
    CQVInputVirtual();

    std::string_view GetClassName() const override { return "CQVInputVirtual"; }
    void CopySettings(const CQVIOBasic& source) override;

    void Exchange(SettingsArchive& archive) override;
};

// An input that a module raises when an event bears its identifier.
class CQVInputLinked : public CQVInputBistable
{
public:
    CQVInputLinked() : CQVInputBistable(false) {}

    std::string_view GetClassName() const override { return "CQVInputLinked"; }
    void SetLinkID(std::string_view id);
    std::string GetLinkID() const;

    void Exchange(SettingsArchive& archive) override;

private:
    std::string m_linkID;
};

class CQVInputAnalogic : public CQVIOAnalogic
{
public:
    CQVInputAnalogic();

    std::string_view GetClassName() const override { return "CQVInputAnalogic"; }
    bool WriteOut() override { return false; }
};

// For counters: each increment written to the raw side is seen by one cycle.
class CQVInputAnalogicMono : public CQVInputAnalogic
{
public:
    std::string_view GetClassName() const override { return "CQVInputAnalogicMono"; }
    bool WriteOut() override;
};

// What a calendar input reads; the weekly calendar implements it.
class CalendarSource
{
public:
    virtual int32_t GetValueNow() const = 0; // -1 outside every range, which reads as on

protected:
    ~CalendarSource() = default;
};

class CQVIOCalendar : public CQVInputLogic
{
public:
    CQVIOCalendar() { SetKeyword("calendar"); }

    std::string_view GetClassName() const override { return "CQVIOCalendar"; }
    void SetCalendar(const CalendarSource* calendar) { m_calendar = calendar; }
    bool ReadIn() override;
    bool IsPolled() const override { return true; }

private:
    std::atomic<const CalendarSource*> m_calendar{nullptr};
};

// The constants that gate inputs are linked to. The process has one of each.
class CQVIO0 : public CQVInputLogic
{
public:
    CQVIO0() { SetKeyword("<-- 0 -->"); }
    static CQVIO0& Instance();

    std::string_view GetClassName() const override { return "CQVIO0"; }
    int32_t GetValue() const override { return 0; }
    bool IsUndefined() const override { return false; }
};

class CQVIO1 : public CQVInputLogic
{
public:
    CQVIO1() { SetKeyword("<-- 1 -->"); }
    static CQVIO1& Instance();

    std::string_view GetClassName() const override { return "CQVIO1"; }
    int32_t GetValue() const override { return 1; }
    bool IsUndefined() const override { return false; }
};

class CQVIOAna0 : public CQVInputAnalogic
{
public:
    CQVIOAna0() { SetKeyword("<-- 0 -->"); }
    static CQVIOAna0& Instance();

    std::string_view GetClassName() const override { return "CQVIOAna0"; }
    int64_t GetValue() const override { return 0; }
    bool IsUndefined() const override { return false; }
};
