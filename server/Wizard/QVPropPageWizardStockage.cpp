/*
 * Lets the operator choose the recording folder and the retention time. Initialize copies the path
 * into m_folder, Fill draws the widgets from that copy and from StorageDelay, and Store checks the
 * input before it writes both back. The click handlers change this state first and then call Fill,
 * so the widgets follow the state. Ticking the box writes StorageDelay at once, whereas a new
 * folder waits in m_folder for Store.
 */
#include "Wizard/QVPropPageWizardStockage.h"

#include "App/Retention.h"
#include "System/IO/Files.h"
#include "System/NativeText.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"
#include "Wizard/QVDialWizard.h"
#include "platform/Disks.h"

namespace
{

constexpr int kPercent = 100;

// Gives 0 when the disk cannot be read or offers no bytes, which also keeps the division from a
// zero divisor. Multiplying first keeps the fraction: 30 GB used of 120 GB gives 3000 / 120 = 25,
// rounded down.
int GetPercentUsed(const std::string& folder)
{
    const std::optional<platform::DiskSpace> space = platform::GetDiskSpace(ToNative(folder));
    if (!space || space->GetOfferedBytes() == 0)
        return 0;
    return static_cast<int>(space->GetUsedBytes() * kPercent / space->GetOfferedBytes());
}

} // namespace

CQVPropPageWizardStockage::CQVPropPageWizardStockage()
{
    Form form(this);
    Form folder = form.AddRow("Répertoire :");
    m_folderField = folder.AddEdit("folder");
    m_folderField->setReadOnly(true);
    m_folderField->setFocusPolicy(Qt::NoFocus);
    QPalette palette = m_folderField->palette(); // a field that cannot be typed into does not look like one that can
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    m_folderField->setPalette(palette);
    folder.AddIconButton("browse", "folder", "Parcourir", [this] { OnBrowseClicked(); });
    m_diskUsed = form.Add<CQVProgressCtrl>("diskUsed", "Espace disque occupé :");
    m_diskUsed->setRange(0, kPercent);
    m_noLimit = form.AddCheck("noLimit", "Pas de limite de temps", [this] { OnNoLimitClicked(); });
    Form retention = form.AddRow("Durée de conservation :");
    m_retention = retention.AddNumber("retention");
    m_unit = retention.AddCombo("unit", {}, {});
    retention.AddStretch();
    // Optional because the two controls it works on do not exist before this point of the
    // constructor.
    m_retentionField.emplace(*m_retention, *m_unit);
    form.AddStretch();
}

// The constructor is too early for this: GetData needs the wizard, which SetWizard gives later.
void CQVPropPageWizardStockage::Initialize()
{
    m_folder = GetData().StoragePath;
}

void CQVPropPageWizardStockage::Fill()
{
    m_folderField->SetText(m_folder);
    m_diskUsed->SetPos(GetPercentUsed(m_folder));
    const TRetentionView retention = ViewRetention(GetData().StorageDelay);
    const bool limited = retention.number != 0;
    // Remembered while there is a limit, so ticking the box does not erase it: with 10080 minutes,
    // ticking stores 0 and leaves m_lastLimit at 10080, which unticking restores.
    if (limited)
        m_lastLimit = GetData().StorageDelay;
    m_noLimit->setChecked(!limited);
    m_retention->setEnabled(limited);
    m_unit->setEnabled(limited);
    m_retentionField->Show(GetData().StorageDelay);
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
    const std::optional<uint32_t> minutes = m_retentionField->Read(this);
    if (!minutes)
        return false;
    // Written after the last check, so a refused step leaves the wizard's data as it was.
    GetData().StoragePath = m_folder;
    GetData().StorageDelay = *minutes;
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
    // Unticked, the box gives back the limit that was there before it, or the usual 30 days.
    GetData().StorageDelay = m_noLimit->isChecked() ? 0 : m_lastLimit;
    Fill();
}
