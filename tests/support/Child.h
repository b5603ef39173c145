// A program that a test starts: a peer, a tool or one of our own. It never outlives the object, nor the thread that made it.
#pragma once

#include "support/Places.h"
#include "support/Wait.h"

#include <optional>
#include <string>
#include <vector>

namespace test
{

using Arguments = std::vector<std::string>;

// The command line that runs a script of tests/peers with Debian's Python.
Arguments PythonPeer(std::string_view script, const Arguments& arguments = {});

class Child
{
public:
    // `environment` holds "NAME=value" additions. Standard input is empty but stays open, unless `input` is given.
    explicit Child(const Arguments& arguments, const Arguments& environment = {}, std::optional<std::string_view> input = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    int Id() const { return m_id; }
    bool IsRunning();
    void Signal(int signal);
    void Write(std::string_view bytes); // to its standard input

    // The exit code, or 128 + the signal that ended it. A child that overruns the limit is killed.
    int Wait(std::chrono::milliseconds limit = kPatience);

    std::string Output() const;                              // standard output so far
    std::string Errors() const;                              // standard error so far
    [[nodiscard]] bool WaitForOutput(std::string_view text); // in either of the two

private:
    TempDir m_files;
    int m_id = -1;
    int m_input = -1;
    std::optional<int> m_exitCode;
};

struct RunResult
{
    int exitCode;
    std::string output;
    std::string errors;
};

// Runs a program to its end.
RunResult RunProgram(const Arguments& arguments, std::string_view input = {}, const Arguments& environment = {});

} // namespace test
