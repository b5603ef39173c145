// The count and the unit of a retention, on controls that the page lays out: the recording page, the storage limits and the
// wizard show and read a retention here, and refuse the same ones with the same message (App/Retention.h). GUI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class CQVComboBox;
class CQVEdit;
class QWidget;

class RetentionField
{
public:
    RetentionField(CQVEdit& count, CQVComboBox& unit); // gives the unit its hours and days

    void Show(uint32_t minutes); // 0 shows "Infini"
    // The minutes, 0 for no limit. Out of range, the operator is told so and there is nothing.
    [[nodiscard]] std::optional<uint32_t> Read(QWidget* page) const;

private:
    CQVEdit& m_count;
    CQVComboBox& m_unit;
};
