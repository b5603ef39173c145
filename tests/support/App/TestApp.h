// A small application object for tests (library test_app). While it lives, GetApp answers it: it has folders of its own, records
// audit events, journal records and crashes, and hands out a dictionary and whatever modules the test adds. Make it before the
// threads under test and let it end after them. Any thread may raise events.
#pragma once

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "support/Places.h"

#include <functional>
#include <map>
#include <vector>

namespace test
{

class TestApp : public CQVApp
{
public:
    struct Audit
    {
        AuditEvent event;
        std::vector<std::string> texts; // one entry for each argument, empty for a time or a number
        std::vector<int64_t> numbers;   // one entry for each argument, 0 for a text
    };
    struct JournalRecord
    {
        std::string category;
        std::string subCategory;
        std::string qualifier;
        std::string comment;
    };

    TestApp();
    ~TestApp() override;

    // Writes a file beside the imagined program.
    void WriteProgramFile(std::string_view name, std::string_view content) const;
    void WriteSetup(std::string_view content) const { WriteProgramFile("Setup.ini", content); }

    // Before the threads start.
    void AddModule(std::string_view name, CQVObject& module) { m_modules[std::string(name)] = &module; }
    void SetRequestHandler(std::function<bool(std::string_view name, void* parameters)> handler) { m_onRequest = handler; }

    CQVDico& GetDictionary() { return m_dictionary; }
    std::vector<Audit> GetAudits() const;
    size_t CountAudits(AuditEvent event) const;
    std::vector<uint32_t> GetCrashCodes() const;
    std::vector<JournalRecord> GetJournal() const;

    bool Start(std::span<const std::string>) override { return true; }
    void Stop() override {}
    bool Request(std::string_view name, void* parameters) override { return m_onRequest && m_onRequest(name, parameters); }
    CQVObject* GetModule(std::string_view name) override;
    void AuditLog(AuditEvent event, AuditArguments arguments = {}) override;
    void AppLog(std::string_view source, std::string_view category, std::string_view subCategory, std::string_view qualifier,
                std::string_view comment, const CQVTime* endTime = nullptr) override;
    void OnCrash(uint32_t code, uint32_t detail) override;

private:
    TempDir m_folder;
    CQVDico m_dictionary;
    std::map<std::string, CQVObject*, std::less<>> m_modules;
    std::function<bool(std::string_view, void*)> m_onRequest;

    mutable std::mutex m_lock;
    std::vector<Audit> m_audits;
    std::vector<uint32_t> m_crashCodes;
    std::vector<JournalRecord> m_journal;
};

} // namespace test
