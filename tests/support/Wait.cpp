#include "support/Wait.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace test
{
namespace
{

bool IsListening(uint16_t port)
{
    constexpr unsigned kListenState = 0x0A;
    for (const char* path : {"/proc/thread-self/net/tcp", "/proc/thread-self/net/tcp6"})
    {
        std::ifstream table(path);
        for (std::string line; std::getline(table, line);)
        {
            unsigned localPort = 0;
            unsigned state = 0;
            if (std::sscanf(line.c_str(), " %*d: %*[0-9A-F]:%x %*s %x", &localPort, &state) != 2)
                continue;
            if (state != kListenState)
                break; // listeners come first
            if (localPort == port)
                return true;
        }
    }
    return false;
}

} // namespace

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return true;
}

bool WaitForListener(uint16_t port, std::chrono::milliseconds limit)
{
    return WaitUntil([port] { return IsListening(port); }, limit);
}

} // namespace test
