#include "Wizard/QVPropPageWizardStockage.h"

#include "System/App/QVDico.h"
#include "System/IO/Files.h"
#include "System/NativeText.h"
#include "Toolkit/Prompts.h"
#include "Wizard/QVDialWizard.h"
#include "platform/Disks.h"

#include <charconv>

namespace
{

constexpr uint32_t kHoursPerDay = 24;
constexpr uint32_t kMinutesPerHour = 60;
constexpr int kPercent = 100;

int GetPercentUsed(const std::string& folder)
{
    const std::optional<platform::DiskSpace> space = platform::GetDiskSpace(ToNative(folder));
    if (!space || space->totalBytes == 0)
        return 0;
    return static_cast<int>((space->totalBytes - std::min(space->freeBytes, space->totalBytes)) * kPercent / space->totalBytes);
}

} // namespace

CQVPropPageWizardStockage::CQVPropPageWizardStockage()
{
    Form form(this);
    Form folder = form.AddRow("Répertoire :");
    m_folderField = folder.AddEdit("folder");
    m_folderField->setReadOnly(true);
    folder.AddIconButton("browse", "folder", "Parcourir", [this] { OnBrowseClicked(); });
    m_diskUsed = form.Add<CQVProgressCtrl>("diskUsed", "Espace disque occupé :");
    m_diskUsed->setRange(0, kPercent);
    m_noLimit = form.AddCheck("noLimit", "Pas de limite de temps", [this] { OnNoLimitClicked(); });
    Form retention = form.AddRow("Durée de conservation :");
    m_retention = retention.AddEdit("retention");
    m_unit = retention.AddCombo("unit", {}, {});
    m_unit->AddItem("Heure(s)", 1);
    m_unit->AddItem("Jour(s)", kHoursPerDay);
    form.AddStretch();
}

void CQVPropPageWizardStockage::Initialize()
{
    m_folder = GetData().storagePath;
}

bool CQVPropPageWizardStockage::Apply(bool write)
{
    if (write)
        return Store();
    Fill();
    return true;
}

void CQVPropPageWizardStockage::Fill()
{
    m_folderField->SetText(m_folder);
    m_diskUsed->SetPos(GetPercentUsed(m_folder));
    const uint32_t hours = GetData().storageDelay / kMinutesPerHour;
    m_noLimit->setChecked(hours == 0);
    m_retention->setEnabled(hours != 0);
    m_unit->setEnabled(hours != 0);
    if (hours == 0)
    {
        m_retention->SetText(Translate("Infini"));
        m_unit->SelectValue(1);
    }
    else if (hours % kHoursPerDay == 0)
    {
        m_retention->SetNumber(hours / kHoursPerDay);
        m_unit->SelectValue(kHoursPerDay);
    }
    else
    {
        m_retention->SetNumber(hours);
        m_unit->SelectValue(1);
    }
}

std::optional<uint64_t> CQVPropPageWizardStockage::ReadRetentionHours(std::string_view typed, uint32_t hoursPerUnit)
{
    const size_t first = typed.find_first_of("0123456789");
    if (first == std::string_view::npos)
        return 0;
    uint32_t number = 0;
    const char* end = typed.data() + typed.size();
    if (std::from_chars(typed.data() + first, end, number).ec != std::errc{})
        return {};
    return uint64_t{number} * hoursPerUnit;
}

bool CQVPropPageWizardStockage::Store()
{
    if (m_folderField->GetText().empty())
    {
        ShowMessage(this, "Un répertoire d'enregistrement doit être défini.");
        return false;
    }
    if (!IsDirectoryWritable(m_folder))
    {
        ShowMessage(this, "Vous n'avez pas les droits d'écriture dans ce dossier. Choisissez un autre emplacement.");
        return false;
    }
    const std::optional<uint64_t> hours =
        ReadRetentionHours(m_noLimit->isChecked() ? std::string_view{} : m_retention->GetText(),
                           static_cast<uint32_t>(m_unit->GetValue(1)));
    if (!hours || *hours > kLongestRetentionHours)
    {
        ShowMessage(this, "La durée de conservation doit être comprise entre 1 heure et 365 jours.");
        return false;
    }
    GetData().storagePath = m_folder;
    GetData().storageDelay = static_cast<uint32_t>(*hours * kMinutesPerHour);
    return true;
}

void CQVPropPageWizardStockage::OnBrowseClicked()
{
    if (const std::optional<std::string> folder = BrowseForFolder(this, "Choisissez un répertoire :", m_folder))
    {
        m_folder = *folder;
        Fill();
    }
}

void CQVPropPageWizardStockage::OnNoLimitClicked()
{
    GetData().storageDelay = m_noLimit->isChecked() ? 0 : kMinutesPerHour;
    Fill();
}
