/*
 * Stamps each line with the output's stream GUID and adds it to the output on the caller's thread.
 * SetGUID gives the filter and its output the same GUID, whether that is drawn anew or loaded from
 * the settings.
 */
#include "Bubble/Filters/QVBubbleFilterLog.h"

#include "Bubble/Typed/QVBubbleRecords.h"
#include "System/Config/SettingsArchive.h"

namespace
{

constexpr uint32_t kOutputCount = 25;
constexpr uint32_t kOutputAgeMs = 1000;
constexpr std::string_view kBranch = "LOG";
constexpr std::string_view kUseGlobalKey = "GLOBAL_STORE_PERIOD";

} // namespace

CQVBubbleFilterLog::CQVBubbleFilterLog() : m_output(AddOutput(kOutputCount, kOutputAgeMs, kRecordedRingMegabytes))
{
    NewGUID();
    GetThread().SetIdleTimeout(platform::kWaitForever); // lines are published by their callers
}

void CQVBubbleFilterLog::SetGUID(CQVGUID guid)
{
    CQVBubbleFilter::SetGUID(guid);
    m_output.SetStreamGUID(guid);
}

CQVGUID CQVBubbleFilterLog::NewGUID()
{
    // The qualified name bypasses virtual dispatch, so an override of SetGUID in a derived class
    // is not run here, neither during construction nor later.
    CQVBubbleFilterLog::SetGUID(CQVObject::NewGUID());
    return GetGUID();
}

void CQVBubbleFilterLog::AddLog(int32_t eventCode, std::string_view text)
{
    // The lock keeps the lines in the order of their times.
    const std::scoped_lock lock(m_mutex);
    CQVBubbleLog line;
    line.Stamp(m_output.GetStreamGUID());
    line.SetLog(eventCode, text);
    m_output.Add(line);
}

void CQVBubbleFilterLog::Exchange(SettingsArchive& archive)
{
    archive.Section(
        {kBranch, "log"},
        [&] {
            CQVGUID guid = GetGUID();
            archive.Value({"GUID", "identifier"}, guid);
            // Loading goes through SetGUID, so that the output's stream takes the loaded GUID too;
            // saving leaves both alone.
            if (archive.IsLoading())
                SetGUID(guid);
            m_storeSettings.Exchange(archive, kUseGlobalKey);
        },
        SettingsArchive::Placement::Replace);
}
