/*
 * Keeps the settings of an FTP destination and its jobs, one for each key, and builds the names
 * its uploads use. StartAlert creates a job whose thread runs at once, TriggerAlert passes an
 * event to it, and StopAlerts destroys all jobs. Destroying a job can take time, so it is done
 * after the mutex is released.
 */
#include "Alarm/QVFTPAlert.h"

#include "Alarm/QVFTPAlertJob.h"
#include "System/QVTime.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"
#include "System/Text/Text.h"

namespace
{

std::string ExpandCode(char code, int width, int32_t counter, const platform::CivilTime& time)
{
    switch (code)
    {
    case 'Y': return Format("%04d", time.year);
    case 'M': return Format("%02d", time.month);
    case 'D': return Format("%02d", time.day);
    case 'h': return Format("%02d", time.hour);
    case 'm': return Format("%02d", time.minute);
    case 's': return Format("%02d", time.second);
    // Width 0 pads nothing: counter 7 gives "7" for %i and "007" for %3i.
    case 'i': return Format("%0*d", width, counter);
    default: return {};
    }
}

} // namespace

std::string FormatAlertName(std::string_view pattern, int32_t counter, uint64_t time)
{
    const platform::CivilTime fields = CQVTime(time != 0 ? time : GetCurrentFileTime()).GetSystemTime();
    // The shorthand is expanded first, so that its codes pass through the loop below like the
    // others.
    const std::string codes = ReplaceAll(pattern, "#ESI", "%Y%M%D_%h%m%s");
    std::string name;
    for (auto next = codes.begin(); next != codes.end();)
    {
        if (const char c = *next++; c != '%')
        {
            name += c;
            continue;
        }
        // A single digit is read, so 9 is the greatest width.
        const int width = next != codes.end() && IsAsciiDigit(*next) ? *next++ - '0' : 0;
        if (next != codes.end())
            name += ExpandCode(*next++, width, counter, fields);
    }
    return ReplaceFileNameChars(name, ' ');
}

CQVFTPAlert::CQVFTPAlert()
{
    SetGUID(NewGUID());
}

CQVFTPAlert::~CQVFTPAlert()
{
    // The jobs refer to this destination, so they must end before its members go.
    StopAlerts();
}

void CQVFTPAlert::StartAlert(CQVGUID key, const TCapture& capture)
{
    auto job = std::make_unique<CQVAlert>(*this, capture);
    const std::lock_guard lock(m_jobsMutex);
    // After the swap `job` holds the replaced job. Being declared before the lock, it is destroyed
    // once the mutex is free again.
    m_jobs[key].swap(job);
}

void CQVFTPAlert::TriggerAlert(CQVGUID key)
{
    const std::lock_guard lock(m_jobsMutex);
    if (const auto job = m_jobs.find(key); job != m_jobs.end())
        job->second->SetTrigger();
}

void CQVFTPAlert::StopAlerts()
{
    // Declared before the lock for the same reason: the jobs end after the unlock.
    Jobs stopped;
    const std::lock_guard lock(m_jobsMutex);
    stopped.swap(m_jobs);
}

void CQVListFTPAlert::SetLocalDirectory(std::string_view directory)
{
    for (const auto& destination : *this)
        destination->SetLocalDirectory(directory);
}

void CQVListFTPAlert::StopAll()
{
    for (const auto& destination : *this)
        destination->StopAlerts();
}

void CQVFTPAlert::Exchange(SettingsArchive& archive)
{
    archive.Identity(*this);
    // Held for the whole exchange, so a job that copies the settings cannot see them half loaded.
    const auto settings = m_settings.Lock();
    archive.Value({"ADDRESS", "address"}, settings->address);
    archive.Value({"PORT", "port"}, settings->port, SettingsArchive::Width::Short);
    archive.Value({"USER", "user"}, settings->user);
    archive.Value({"PASSWORD", "password"}, settings->password, SettingsArchive::Scrambling::InBoth);
    archive.Value({"PATH", "path"}, settings->path);
    archive.Value({"CREATE_PATH", "create-path"}, settings->createPath);
}
