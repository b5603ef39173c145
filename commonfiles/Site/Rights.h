// What one account may do with one object. A plain value.
// It has no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// The numbers are places in the stored and transmitted block of six values.
enum class Right
{
    LiveRead = 0,     // live video, and reading I/O states
    Consultation = 1, // playing recordings
    Exportation = 3,
    PtzWrite = 5 // steering, and writing outputs
};

inline constexpr std::array kAllRights{Right::LiveRead, Right::Consultation, Right::Exportation, Right::PtzWrite};

struct TRights
{
    std::array<int32_t, 6> values{}; // any value but 0 grants

    static constexpr TRights All() { return {{1, 1, 0, 1, 0, 1}}; }

    bool Has(Right right) const { return values[static_cast<size_t>(right)] != 0; }
    void Set(Right right, bool granted = true) { values[static_cast<size_t>(right)] = granted; }
    bool HasAny() const
    {
        return std::ranges::any_of(values, [](int32_t value) { return value != 0; });
    }

    bool operator==(const TRights&) const = default;
};

// The two places that an account leaves at 0, and that repeat PtzWrite and LiveRead in the record sent to clients.
inline constexpr size_t kPtzWriteMirror = 2;
inline constexpr size_t kLiveReadMirror = 4;
