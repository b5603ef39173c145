/*
 * Starts a program through env, with its output going to files in a temporary folder, and follows
 * it until it ends. The constructor forks and sets up the streams; IsRunning reaps the process and
 * keeps its exit code, and Signal, Wait and WaitForOutput build on that. Since output lands in
 * files, Output and Errors can be read while the child runs, and a talkative child does not block
 * on a full pipe.
 */
#include "support/Child.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test
{
namespace
{

// The pointers refer into `texts`, which must outlive them unchanged; execv needs the null at the
// end.
std::vector<char*> ToPointers(const Arguments& texts)
{
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Arguments PythonPeer(std::string_view script, const Arguments& arguments)
{
    Arguments line{"/usr/bin/python3", "-B", "-u", SourcePath("tests/peers/" + std::string(script))};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

Child::Child(const Arguments& arguments, const Arguments& environment, std::optional<std::string_view> input)
{
    // What the child leaves in its temporary folder goes with this object, however the child ends.
    Arguments line{"/usr/bin/env", "TMPDIR=" + m_files.MakeDirectory("tmp")};
    line.insert(line.end(), environment.begin(), environment.end());
    line.insert(line.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = ToPointers(line);

    // Given input goes through a file, so inputPipe[1] stays -1 and there is no end to write to or
    // close.
    int inputPipe[2] = {-1, -1};
    if (input)
    {
        WriteFile(m_files.Path("in"), *input);
        inputPipe[0] = open(m_files.Path("in").c_str(), O_RDONLY | O_CLOEXEC);
    }
    else if (pipe2(inputPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create a pipe");
    m_input = inputPipe[1];

    const int streams[] = {inputPipe[0], open(m_files.Path("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600),
                           open(m_files.Path("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
    m_id = fork();
    if (m_id == 0)
    {
        // Child and parent both set the group, so it exists whichever runs first, and Wait can
        // kill the whole group.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The copies that dup2 makes lose O_CLOEXEC and so survive execv.
        for (int number = 0; number < 3; ++number)
            dup2(streams[number], number);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (const int stream : streams)
        close(stream);
    if (m_id < 0)
        throw std::runtime_error("cannot start " + arguments.at(0));
    setpgid(m_id, m_id);
}

Child::~Child()
{
    // A limit of zero kills the group of a child that still runs.
    Wait(std::chrono::milliseconds(0));
    if (m_input >= 0)
        close(m_input);
}

bool Child::IsRunning()
{
    int status = 0;
    // waitpid gives the status just once, so it is kept; an end by SIGKILL, signal 9, becomes 137.
    if (!m_exitCode && waitpid(m_id, &status, WNOHANG) == m_id)
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return !m_exitCode;
}

void Child::Signal(int signal)
{
    if (IsRunning())
        kill(m_id, signal);
}

void Child::Write(std::string_view bytes)
{
    if (write(m_input, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("the child does not read its input");
}

int Child::Wait(std::chrono::milliseconds limit)
{
    const auto hasEnded = [this] { return !IsRunning(); };
    if (!WaitUntil(hasEnded, limit))
    {
        kill(-m_id, SIGKILL);
        if (!WaitUntil(hasEnded))
            return -1;
    }
    return *m_exitCode;
}

std::string Child::Output() const
{
    return ReadFile(m_files.Path("out"));
}

std::string Child::Errors() const
{
    return ReadFile(m_files.Path("err"));
}

bool Child::WaitForOutput(std::string_view text)
{
    const auto hasSaidIt = [&] { return Output().find(text) != std::string::npos || Errors().find(text) != std::string::npos; };
    // Looks once more at the end, because the child may write the text and exit between the two
    // checks.
    return WaitUntil([&] { return hasSaidIt() || !IsRunning(); }) && hasSaidIt();
}

RunResult RunProgram(const Arguments& arguments, std::string_view input, const Arguments& environment)
{
    Child child(arguments, environment, input);
    const int exitCode = child.Wait(2 * kPatience);
    return {exitCode, child.Output(), child.Errors()};
}

} // namespace test
