#include "Pages/StorageLimitsForm.h"

#include "App/ServerSettings.h"
#include "System/IO/Files.h"
#include "Toolkit/Prompts.h"

#include <QScopedValueRollback>

namespace
{

constexpr uint32_t kMinutesPerHour = 60;
constexpr uint32_t kHoursPerDay = 24;
constexpr uint32_t kMegabytesPerGigabyte = 1024;

// In the large unit when the amount is a whole number of it, else in the small one; 0 is "Infini".
void ShowAmount(CQVEdit& number, CQVComboBox& units, uint64_t amount, uint64_t smallUnit, uint64_t largeUnit)
{
    if (amount == 0)
    {
        number.SetText(Translate("Infini"));
        units.setCurrentIndex(0);
        return;
    }
    const bool large = amount >= largeUnit && amount % largeUnit == 0;
    number.SetNumber(static_cast<int64_t>(amount / (large ? largeUnit : smallUnit)));
    units.setCurrentIndex(large ? 1 : 0);
}

// The typed number times the unit, without wrapping.
uint64_t ReadAmount(const CQVEdit& number, const CQVComboBox& units)
{
    const auto count = static_cast<uint64_t>(std::max<int64_t>(number.GetNumber(), 0));
    const auto unit = static_cast<uint64_t>(units.GetValue(1));
    return count > UINT64_MAX / unit ? UINT64_MAX : count * unit;
}

} // namespace

StorageLimitsForm::StorageLimitsForm(Form& form, std::function<TStoreSettings*()> settings, const TServerSettings& global)
    : m_settings(std::move(settings)), m_global(global), m_window(form.GetWidget())
{
    Form group = form.AddGroup("Enregistrement", "storage");
    m_useGlobal = group.AddCheck("useGlobal", "Paramètres globaux", [this] { OnChanged(); });
    m_unlimited = group.AddCheck("unlimited", "Pas de limitation", [this] { OnUnlimited(); });
    Form retention = group.AddRow("Durée de stockage :");
    m_retention = retention.AddEdit("retention");
    QObject::connect(m_retention, &QLineEdit::editingFinished, m_retention, [this] { OnChanged(); });
    m_retentionUnit = retention.AddCombo("retentionUnit", {}, {}, [this] { OnChanged(); });
    m_retentionUnit->AddItem("Heure(s)", 1);
    m_retentionUnit->AddItem("Jour(s)", kHoursPerDay);
    Form size = group.AddRow("Taille de stockage :");
    m_size = size.AddEdit("size");
    QObject::connect(m_size, &QLineEdit::editingFinished, m_size, [this] { OnChanged(); });
    m_sizeUnit = size.AddCombo("sizeUnit", {}, {}, [this] { OnChanged(); });
    m_sizeUnit->AddItem("Mo", 1);
    m_sizeUnit->AddItem("Go", kMegabytesPerGigabyte);
    Form folder = group.AddRow("Répertoire :");
    m_folder = folder.AddValue("folder");
    m_browse = folder.AddIconButton("browse", "folder", "Parcourir", [this] { OnBrowse(); });
}

// With the server's settings, the server's values are shown.
void StorageLimitsForm::Show()
{
    const TStoreSettings* settings = m_settings();
    if (!settings)
        return;
    const QScopedValueRollback guard(m_busy, true);
    const bool global = settings->useGlobal;
    const uint64_t minutes = global ? m_global.retentionMinutes : settings->periodMinutes;
    const uint64_t megabytes = global ? m_global.sizeMegabytes : settings->sizeMegabytes;
    m_useGlobal->setChecked(global);
    m_unlimited->setChecked(minutes == 0 && megabytes == 0);
    ShowAmount(*m_retention, *m_retentionUnit, minutes, kMinutesPerHour, kMinutesPerHour * kHoursPerDay);
    ShowAmount(*m_size, *m_sizeUnit, megabytes, 1, kMegabytesPerGigabyte);
    SetPlainText(m_folder, global ? m_global.storagePath : settings->path);
    Enable();
}

void StorageLimitsForm::Enable()
{
    const bool own = !m_useGlobal->isChecked();
    const bool limited = own && !m_unlimited->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{m_unlimited, m_folder, m_browse})
        control->setEnabled(own);
    for (QWidget* control : std::initializer_list<QWidget*>{m_retention, m_retentionUnit, m_size, m_sizeUnit})
        control->setEnabled(limited);
}

// A retention beyond a year is a year; a size beyond what the setting holds is the most it holds.
void StorageLimitsForm::Store() const
{
    TStoreSettings* settings = m_settings();
    if (!settings)
        return;
    settings->useGlobal = m_useGlobal->isChecked();
    if (settings->useGlobal)
    {
        settings->periodMinutes = m_global.retentionMinutes;
        settings->sizeMegabytes = m_global.sizeMegabytes;
        settings->path.clear();
        return;
    }
    const bool unlimited = m_unlimited->isChecked();
    const uint64_t hours = std::min<uint64_t>(ReadAmount(*m_retention, *m_retentionUnit), kLongestHours);
    const uint64_t megabytes = std::min<uint64_t>(ReadAmount(*m_size, *m_sizeUnit), UINT32_MAX);
    settings->periodMinutes = unlimited ? 0 : static_cast<uint32_t>(hours * kMinutesPerHour);
    settings->sizeMegabytes = unlimited ? 0 : static_cast<uint32_t>(megabytes);
    settings->path = FromQString(m_folder->text());
}

void StorageLimitsForm::OnChanged()
{
    if (m_busy)
        return;
    const QScopedValueRollback guard(m_busy, true);
    Store();
    m_busy = false;
    Show();
}

// Taking the limit off again starts from one day.
void StorageLimitsForm::OnUnlimited()
{
    if (!m_unlimited->isChecked())
    {
        m_retention->SetNumber(1);
        m_retentionUnit->setCurrentIndex(1);
    }
    OnChanged();
}

void StorageLimitsForm::OnBrowse()
{
    const std::optional<std::string> folder = BrowseForFolder(m_window, "Choisissez un répertoire :");
    if (!folder)
        return;
    if (!IsDirectoryWritable(*folder))
    {
        ShowMessage(m_window, "Vous n'avez pas les droits d'écriture dans ce dossier. Choisissez un autre emplacement.");
        return;
    }
    SetPlainText(m_folder, *folder);
    OnChanged();
}
