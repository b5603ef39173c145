/*
 * Shows a retention in minutes as a count and a unit, and reads it back. ViewRetention and
 * ParseRetention hold the rules; only the controls and the message are handled here.
 */
#include "Pages/RetentionField.h"

#include "App/Retention.h"
#include "System/App/QVDico.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/QVControls.h"

namespace
{

constexpr uint32_t kHoursPerDay = 24;

} // namespace

RetentionField::RetentionField(CQVEdit& count, CQVComboBox& unit) : m_count(count), m_unit(unit)
{
    // Each entry's value is the number of hours in one unit: Show selects by it and Read passes it
    // to ParseRetention.
    m_unit.AddItem("Heure(s)", 1);
    m_unit.AddItem("Jour(s)", kHoursPerDay);
}

void RetentionField::Show(uint32_t minutes)
{
    const TRetentionView view = ViewRetention(minutes);
    if (view.number == 0)
        m_count.SetText(Translate("Infini"));
    else
        m_count.SetNumber(view.number);
    m_unit.SelectValue(view.unitHours);
}

std::optional<uint32_t> RetentionField::Read(QWidget* page) const
{
    const std::optional<uint32_t> minutes = ParseRetention(m_count.GetText(), static_cast<uint32_t>(m_unit.GetValue(1)));
    if (!minutes)
        ShowMessage(page, "La durée de conservation doit être comprise entre 1 heure et 365 jours.");
    return minutes;
}
