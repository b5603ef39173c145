// A weekly timetable: ranges of seconds counted from Monday 00:00:00 local time, each with a value. Its input point reads the
// value of the present second, which is how a calendar drives gates. The application owns the list.
//
// The automaton reads while the windows paint, so one lock guards the ranges. The list is changed only while the server is
// stopped. Any thread may read a calendar; its lock is a leaf.
#pragma once

#include "Bubble/IO/QVInputs.h"
#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVList.h"

class CQVCalendar : public CQVObject, public SettingsForms<CQVCalendar>, private CalendarSource
{
public:
    static constexpr uint32_t kSecondsPerWeek = 7 * 24 * 3600;
    static constexpr int32_t kUncovered = -1;

    // Covers start to start + duration, both included: a range of one second has the duration 0.
    struct CPlage
    {
        uint32_t start = 0;
        uint32_t duration = 0;
        int32_t value = 0;

        uint32_t GetEnd() const { return start + duration; }
        bool operator==(const CPlage&) const = default;
    };

    CQVCalendar(); // the whole week is 0

    std::string_view GetClassName() const override { return "CQVCalendar"; }
    void SetGUID(CQVGUID guid) override;
    void SetName(std::string_view name) override;
    CQVGUID RenewGUID();
    CQVIOCalendar& GetIO() { return m_point; }

    int32_t GetValueAt(uint32_t secondOfWeek) const;
    int32_t GetCurrentValue() const;
    std::vector<CPlage> GetRanges() const;

    void ResetWeek(int32_t value);
    void AddRange(CPlage range);             // paints it over whatever was there
    void CopyFrom(const CQVCalendar& other); // the ranges only

    void Exchange(SettingsArchive& archive);

private:
    int32_t GetValueNow() const override { return GetCurrentValue(); }
    void SetRanges(std::vector<CPlage> ranges);

    mutable std::mutex m_mutex;
    std::vector<CPlage> m_ranges;
    int32_t m_type = 0; // only kept
    CQVIOCalendar m_point;
};

class CQVListCalendar : public CQVList<CQVCalendar>, public SettingsForms<CQVListCalendar>
{
public:
    CQVCalendar* AddNew() { return Add(std::make_unique<CQVCalendar>()); }
    CQVCalendar* FindByGUID(CQVGUID guid) const;

    // Calendars lie at the root of the tree, where these two leave the cursor.
    void Exchange(SettingsArchive& archive);
};
