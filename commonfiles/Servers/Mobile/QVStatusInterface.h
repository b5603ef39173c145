// What function 41 of the mobile protocol reports: a status that the application gives. The application implements it, and
// any connection thread may ask.
#pragma once

#include <array>
#include <cstdint>

class CQVStatusInterface
{
public:
    struct TStatus
    {
        std::array<bool, 4> flags{};
        uint8_t byte = 0;
        std::array<int64_t, 5> values{};
    };

    virtual ~CQVStatusInterface() = default;

    // `request` is the client's flag: 0, 1, or -1 for a byte that is no flag.
    virtual TStatus GetStatus(int request) const = 0;
};
