#include "monitor/commonfiles/System/QVService.h"

#include "monitor/commonfiles/System/IO/QVFile.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Utils/Buffer/QVBuffer.h"
#include "platform/Process.h"
#include "platform/ServiceManager.h"

namespace Monitor
{

std::string CQVService::GetUnitPath() const
{
    return platform::JoinPath(platform::GetUnitDirectory().Bytes(), m_unit);
}

bool CQVService::IsInstalled() const
{
    return CQVFile::Exists(GetUnitPath());
}

bool CQVService::Install(std::string_view unitText)
{
    const std::string path = GetUnitPath();
    if (!CQVFile::Replace(path, unitText))
        return Fail("cannot write " + path, platform::ErrorText(platform::LastError()));
    return Control({"daemon-reload"}) && Control({"enable", m_unit});
}

bool CQVService::Remove()
{
    const std::string path = GetUnitPath();
    if (!Control({"disable", m_unit}))
        return false;
    if (!CQVFile::Delete(path))
        return Fail("cannot delete " + path, platform::ErrorText(platform::LastError()));
    return Control({"daemon-reload"});
}

void CQVService::Discard()
{
    const std::string error = m_error;
    (void)Stop();
    (void)Control({"disable", m_unit});
    CQVFile::Delete(GetUnitPath());
    (void)Control({"daemon-reload"});
    m_error = error;
}

void CQVService::Restore(std::string_view unitText)
{
    const std::string error = m_error;
    if (!CQVFile::Replace(GetUnitPath(), unitText))
        Fail("cannot write " + GetUnitPath(), platform::ErrorText(platform::LastError()));
    (void)Control({"daemon-reload"});
    m_error = error;
}

std::optional<std::string> CQVService::ReadUnit() const
{
    CQVBuffer unit;
    return unit.LoadFromFile(GetUnitPath()) ? std::optional(std::string(unit.View())) : std::nullopt;
}

bool CQVService::ChangeState(const char* verb, int timeoutMs)
{
    return timeoutMs == 0 ? Control({verb, "--no-block", m_unit}) : Control({verb, m_unit}, timeoutMs);
}

bool CQVService::Control(const std::vector<std::string>& arguments, int timeoutMs)
{
    platform::Command command{{platform::NativeString("systemctl")}};
    for (const std::string& argument : arguments)
        command.arguments.emplace_back(argument);

    const std::string what = "systemctl " + arguments.front() + " failed";
    const auto result = platform::Run(command, timeoutMs);
    if (!result)
        return Fail(what, platform::ErrorText(platform::LastError()));
    return result->status.Succeeded() || Fail(what, result->cutShort ? "it took too long" : result->output);
}

bool CQVService::Fail(const std::string& what, std::string_view why)
{
    m_error = what + ": " + ReplaceAll(Trim(why, "\n"), "\n", " ");
    return false;
}

} // namespace Monitor
