#include "Pages/DurationField.h"

namespace
{

constexpr uint32_t kSecondMs = 1000;
constexpr uint32_t kMinuteMs = 60 * kSecondMs;

} // namespace

void FillDurationUnits(CQVComboBox& units)
{
    units.clear();
    units.SetTranslateItems(false);
    units.AddItem("ms", 1);
    units.AddItem("s", kSecondMs);
    units.AddItem("min", kMinuteMs);
}

void ShowDuration(CQVEdit& number, CQVComboBox& units, uint32_t milliseconds)
{
    const auto isWhole = [milliseconds](uint32_t unit) { return milliseconds >= unit && milliseconds % unit == 0; };
    const uint32_t unit = isWhole(kMinuteMs) ? kMinuteMs : isWhole(kSecondMs) ? kSecondMs : 1;
    number.SetNumber(milliseconds / unit);
    units.SelectValue(unit);
}

std::optional<uint64_t> ReadDuration(const CQVEdit& number, const CQVComboBox& units)
{
    if (number.GetText().empty())
        return std::nullopt;
    const auto count = static_cast<uint64_t>(std::max<int64_t>(number.GetNumber(), 0));
    const auto unit = static_cast<uint64_t>(units.GetValue(1));
    return count > UINT64_MAX / unit ? UINT64_MAX : count * unit;
}
