#include "Pages/StorageLimitsBox.h"

#include "App/ServerSettings.h"
#include "System/IO/Files.h"
#include "Toolkit/Prompts.h"

#include <QScopedValueRollback>
#include <limits>

namespace
{

constexpr uint32_t kHoursPerDay = 24;
constexpr uint32_t kMegabytesPerGigabyte = 1024;

// The size and its unit, in gigabytes when they divide it; nothing for no limit.
void ShowSize(CQVEdit& count, CQVComboBox& unit, uint32_t megabytes)
{
    if (megabytes == 0)
    {
        count.SetText(Translate("Infini"));
        unit.setCurrentIndex(0);
        return;
    }
    const bool inGigabytes = megabytes >= kMegabytesPerGigabyte && megabytes % kMegabytesPerGigabyte == 0;
    count.SetNumber(inGigabytes ? megabytes / kMegabytesPerGigabyte : megabytes);
    unit.setCurrentIndex(inGigabytes ? 1 : 0);
}

// "Infini" and other text without digits reads 0.
uint64_t ReadSize(const CQVEdit& count, const CQVComboBox& unit)
{
    return static_cast<uint64_t>(std::max<int64_t>(count.GetNumber(), 0)) * static_cast<uint64_t>(unit.GetValue(1));
}

} // namespace

StorageLimitsBox::StorageLimitsBox(Form& form, TAction onStored) : m_onStored(std::move(onStored))
{
    Form column = form.AddColumn("storageLimits");
    m_host = column.GetWidget();
    m_global = column.AddCheck("global", "Paramètres globaux", [this] { OnChanged(); });
    m_noLimit = column.AddCheck("noLimit", "Pas de limitation", [this] { OnNoLimitClicked(); });
    Form retention = column.AddRow("Durée de stockage :");
    m_retention = retention.AddEdit("retention");
    m_retentionUnit = retention.AddCombo("retentionUnit", {}, {}, [this] { OnChanged(); });
    m_retentionField.emplace(*m_retention, *m_retentionUnit);
    Form size = column.AddRow("Taille de stockage :");
    m_size = size.AddEdit("size");
    m_sizeUnit = size.AddCombo("sizeUnit", {}, {}, [this] { OnChanged(); });
    m_sizeUnit->AddItem("Mo", 1);
    m_sizeUnit->AddItem("Go", kMegabytesPerGigabyte);
    for (CQVEdit* count : {m_retention, m_size})
        QObject::connect(count, &QLineEdit::editingFinished, count, [this] { OnChanged(); });
    Form folder = column.AddRow("Répertoire :");
    m_folder = folder.AddEdit("folder");
    m_folder->setReadOnly(true);
    m_browse = folder.AddIconButton("browse", "folder", "Choisissez un répertoire :", [this] { OnBrowse(); });
}

void StorageLimitsBox::SetSettings(TStoreSettings& settings, const TServerSettings& server)
{
    m_settings = &settings;
    m_server = &server;
    Fill();
}

void StorageLimitsBox::Fill()
{
    const QScopedValueRollback changing(m_changing, true);
    const bool global = m_settings->useGlobal;
    const uint32_t minutes = global ? m_server->retentionMinutes : m_settings->periodMinutes;
    const uint32_t megabytes = global ? m_server->sizeMegabytes : m_settings->sizeMegabytes;
    m_global->setChecked(global);
    m_noLimit->setChecked(minutes == 0 && megabytes == 0);
    m_retentionField->Show(minutes);
    ShowSize(*m_size, *m_sizeUnit, megabytes);
    m_folder->SetText(global ? m_server->storagePath : m_settings->path);
    UpdateControls();
}

// The size is taken in 64 bits and clamped, so a huge count cannot wrap into a small limit.
bool StorageLimitsBox::Store()
{
    const bool own = !m_global->isChecked() && !m_noLimit->isChecked();
    const std::optional<uint32_t> minutes = own ? m_retentionField->Read(m_host) : 0;
    if (!minutes)
        return false;
    TStoreSettings& settings = *m_settings;
    settings.useGlobal = m_global->isChecked();
    if (settings.useGlobal)
    {
        settings.periodMinutes = m_server->retentionMinutes;
        settings.sizeMegabytes = m_server->sizeMegabytes;
        settings.path.clear();
    }
    else
    {
        const uint64_t megabytes = std::min<uint64_t>(ReadSize(*m_size, *m_sizeUnit), std::numeric_limits<uint32_t>::max());
        settings.periodMinutes = *minutes;
        settings.sizeMegabytes = m_noLimit->isChecked() ? 0 : static_cast<uint32_t>(megabytes);
        settings.path = m_folder->GetText();
    }
    if (m_onStored)
        m_onStored();
    return true;
}

void StorageLimitsBox::Enable(bool enabled)
{
    m_enabled = enabled;
    UpdateControls();
}

void StorageLimitsBox::UpdateControls()
{
    const bool own = m_enabled && !m_global->isChecked();
    m_global->setEnabled(m_enabled);
    for (QWidget* control : std::initializer_list<QWidget*>{m_noLimit, m_folder, m_browse})
        EnableField(control, own);
    for (QWidget* control : std::initializer_list<QWidget*>{m_retention, m_retentionUnit, m_size, m_sizeUnit})
        EnableField(control, own && !m_noLimit->isChecked());
}

// A message box takes the focus from a count, which would call this again. A refused retention gives way to the stored one.
void StorageLimitsBox::OnChanged()
{
    if (m_changing || !m_settings)
        return;
    {
        const QScopedValueRollback changing(m_changing, true);
        std::ignore = Store();
    }
    Fill();
}

void StorageLimitsBox::OnNoLimitClicked()
{
    if (!m_noLimit->isChecked())
    {
        m_retention->SetNumber(1);
        m_retentionUnit->SelectValue(kHoursPerDay);
    }
    OnChanged();
}

void StorageLimitsBox::OnBrowse()
{
    std::optional<std::string> folder;
    {
        const QScopedValueRollback changing(m_changing, true);
        folder = BrowseForFolder(m_host, "Choisissez un répertoire :", m_folder->GetText());
        if (folder && !IsDirectoryWritable(*folder))
            return ShowMessage(m_host, "Vous n'avez pas les droits d'écriture dans ce dossier. Choisissez un autre emplacement.");
    }
    if (!folder)
        return;
    m_folder->SetText(*folder);
    OnChanged();
}
