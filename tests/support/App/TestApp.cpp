/*
 * An application object that records what the code under test reports and lets the test read it
 * back. Events are appended to vectors under one mutex, and the getters return copies made under
 * the same mutex, so a test can inspect a result while other threads go on reporting. Modules are
 * looked up in a map that no lock guards, which is why it must be filled before those threads
 * start.
 */
#include "support/App/TestApp.h"

#include "System/NativeText.h"

#include <algorithm>

namespace test
{

TestApp::TestApp()
{
    const auto asText = [](const std::string& path) { return FromNative(platform::NativeString(path)); };
    AddModule(CQVDico::kModuleName, m_dictionary);
    SetMinimalVersionUpdate(4, 11, 0, 0);
    Init(23, "tovu basic", {4, 12, 0, 0}, 0, asText(m_folder.Path("tovuserver")));
    SetDataDirectory(asText(m_folder.Path("data")));
}

TestApp::~TestApp()
{
    // Runs before the members are destroyed, so the application pointer is cleared while the
    // dictionary and the folder still exist.
    SetApp(nullptr);
}

void TestApp::WriteProgramFile(std::string_view name, std::string_view content) const
{
    WriteFile(m_folder.Path(name), content);
}

std::vector<TestApp::Audit> TestApp::GetAudits() const
{
    const std::scoped_lock lock(m_lock);
    return m_audits;
}

size_t TestApp::CountAudits(AuditEvent event) const
{
    // Takes no lock here: GetAudits locks the mutex itself, and it is not recursive.
    return static_cast<size_t>(std::ranges::count(GetAudits(), event, &Audit::event));
}

std::vector<uint32_t> TestApp::GetCrashCodes() const
{
    const std::scoped_lock lock(m_lock);
    return m_crashCodes;
}

CQVObject* TestApp::GetModule(std::string_view name)
{
    const auto found = m_modules.find(name);
    return found != m_modules.end() ? found->second : nullptr;
}

void TestApp::AuditLog(AuditEvent event, AuditArguments arguments)
{
    const std::scoped_lock lock(m_lock);
    // The reference stays valid because the lock keeps other threads from growing the vector.
    Audit& audit = m_audits.emplace_back(Audit{event});
    for (const CQVAuditArgument& argument : arguments)
    {
        audit.texts.emplace_back(argument.GetText());
        audit.numbers.push_back(argument.GetNumber());
    }
}

std::vector<TestApp::JournalRecord> TestApp::GetJournal() const
{
    const std::scoped_lock lock(m_lock);
    return m_journal;
}

void TestApp::AppLog(std::string_view, std::string_view category, std::string_view subCategory, std::string_view,
                     std::string_view comment, const CQVTime*)
{
    const std::scoped_lock lock(m_lock);
    m_journal.push_back({std::string(category), std::string(subCategory), std::string(comment)});
}

void TestApp::OnCrash(uint32_t code, uint32_t)
{
    const std::scoped_lock lock(m_lock);
    m_crashCodes.push_back(code);
}

} // namespace test
