// What the monitor's tests share: an application object, so that the trace log and the crash hook work, and a journal to read
// back.
#pragma once

#include "monitor/QVDateLog.h"
#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/System/QVGlobal.h"
#include "support/Child.h"

#include <cstdio>
#include <gmock/gmock.h>

namespace Monitor
{

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace testing;

class TestApp : public CQVApp
{
public:
    explicit TestApp(CQVGlobal& registry) : CQVApp(registry) { Init("my app", CQVVersion::Make(1, 2, 3)); }
    bool OnStart(const std::string&) override { return true; }
    void OnStop() override {}

    void OnCrash(CrashCode code, int32_t) override
    {
        std::fprintf(stderr, "crash code %d;", static_cast<int>(code));
        lastCrash = static_cast<int>(code);
    }

    std::atomic<int> lastCrash = -1;
};

class TestJournal : public CQVDateLog
{
public:
    TestJournal() { Open(folder.Path()); }

    std::string Text() const
    {
        std::string text;
        for (const auto& entry : CQVFindFile(folder.Path(), "*.html"))
            text += test::ReadFile(folder.Path(entry.name.Bytes()));
        return text;
    }

    test::TempDir folder;
};

// A self-signed certificate for "localhost" and its key, in one text.
inline std::string MakeCertificate()
{
    return test::RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                             "/CN=localhost", "-keyout", "-"})
        .output;
}

} // namespace Monitor
