/*
 * Edits where recordings go, how much of that disk stays free and how long recordings are kept.
 * The path, the space to keep and the disk's size are held in members while the page is shown, and
 * the labels are redrawn from them; only the retention is read back from its controls. Fill copies
 * the settings in, the browse button and the arrows change the copies, and Store checks everything
 * before it writes anything. A rebuild of the database stores the page first.
 */
#include "Pages/Recording/QVPropPageArchivage.h"

#include "App/QVMyApp.h"
#include "Dialogs/QVDialRebuildBDD.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/IO/Files.h"
#include "Toolkit/Prompts.h"
#include "platform/Disks.h"

#include <QGuiApplication>

namespace
{

constexpr uint32_t kMinutesPerHour = 60;
constexpr int64_t kMegabytesPerGigabyte = 1024;
// In megabytes, like the value it is compared with: from 20 GB on the arrows move by 5 GB instead
// of 1.
constexpr int64_t kLongStepsFrom = 20 * kMegabytesPerGigabyte;
constexpr int64_t kLongStep = 5 * kMegabytesPerGigabyte;

// The division drops the fraction: 1536 MB reads as 1.
std::string FormatGigabytes(uint64_t megabytes)
{
    return std::to_string(megabytes / kMegabytesPerGigabyte) + ' ' + Translate("Go");
}

// Below a gigabyte the floor of a small disk would read 0.
std::string FormatMegabytes(uint64_t megabytes)
{
    return megabytes >= kMegabytesPerGigabyte ? FormatGigabytes(megabytes) : std::to_string(megabytes) + ' ' + Translate("Mo");
}

} // namespace

CQVPropPageArchivage::CQVPropPageArchivage(TServerSettings& settings, CQVBubbleStoreManager& stores)
    : CQVMyPropertyPage(kSettingsPage), m_settings(settings), m_stores(stores)
{
    Form form(this);
    Form disk = form.AddGroup("Paramètres d'enregistrement");
    Form directory = disk.AddRow("Répertoire :");
    m_directory = directory.AddEdit("directory");
    m_directory->setReadOnly(true);
    directory.AddIconButton("browse", "folder", "Choisissez un répertoire :", [this] { OnBrowse(); });
    m_freeSpace = disk.AddValue("freeSpace", "Espace disque libre :");
    Form kept = disk.AddRow("Espace disque libre à conserver :");
    kept.AddIconButton("keepLess", "left", {}, [this] { OnStepFreeSpace(false); })->setAutoRepeat(true);
    m_keptSpace = kept.AddValue("keptSpace");
    m_keptSpace->setMinimumWidth(m_keptSpace->fontMetrics().horizontalAdvance(QStringLiteral("00000 GB "))); // as it grows
    kept.AddIconButton("keepMore", "right", {}, [this] { OnStepFreeSpace(true); })->setAutoRepeat(true);
    m_floor = disk.AddValue("freeSpaceFloor", "Espace libre conservé sur ce disque :");

    Form keeping = form.AddGroup("Conservation des données");
    // Unticking proposes one hour, the least that ShowRetention takes for a limit. The settings do
    // not change before Store.
    m_unlimited = keeping.AddCheck("unlimited", "Pas de limite de temps",
                                   [this] { ShowRetention(m_unlimited->isChecked() ? 0 : kMinutesPerHour); });
    Form duration = keeping.AddRow("Durée de conservation :");
    m_retention = duration.AddNumber("retention");
    m_unit = duration.AddCombo("unit", {});
    // The field refers to the two controls, so it can only be made once the form has created them;
    // hence the optional.
    m_retentionField.emplace(*m_retention, *m_unit);

    form.AddButton(
        "rebuild", "Reconstruire la base de données", [this] { OnRebuild(); }, "refresh");
}

void CQVPropPageArchivage::Fill()
{
    const TServerSettings& settings = m_settings;
    m_path = settings.storagePath;
    // A stored value of zero or less is shown as the least allowed, and the next Store writes that
    // one back.
    m_keptMegabytes = settings.freeMegabytesMin > 0 ? settings.freeMegabytesMin : TServerSettings::kLeastFreeMegabytes;
    ShowDiskSpace();
    ShowRetention(settings.retentionMinutes);
}

bool CQVPropPageArchivage::Store()
{
    TServerSettings& settings = m_settings;
    // The rescue path is not edited here, yet while it is in use an empty or unwritable one
    // refuses this page as well.
    if (m_path.empty() || (settings.useRescuePath && settings.rescuePath.empty()))
        return Refuse("Un répertoire d'enregistrement doit être défini.");
    if (!IsDirectoryWritable(m_path) || (settings.useRescuePath && !IsDirectoryWritable(settings.rescuePath)))
        return Refuse("Vous n'avez pas les droits d'écriture dans ce dossier. Choisissez un autre emplacement.");
    // Read shows its own message, so there is none to add here. It comes before the first
    // assignment, so that a refused retention leaves the settings untouched.
    const std::optional<uint32_t> minutes = m_retentionField->Read(this);
    if (!minutes)
        return false;
    settings.storagePath = m_path;
    settings.freeMegabytesMin = m_keptMegabytes;
    settings.retentionMinutes = *minutes;
    GetApplication().RefreshLists();
    return true;
}

void CQVPropPageArchivage::ShowDiskSpace()
{
    // A path that is not a directory gives no figures: both the free space and the floor then read
    // as unavailable. The sizes are in bytes, and the shift by 20 turns them into megabytes.
    const auto space = IsDirectory(m_path) ? platform::GetDiskSpace(ToNative(m_path)) : std::nullopt;
    m_directory->SetText(m_path);
    SetPlainText(m_freeSpace, space ? FormatGigabytes(space->freeBytes >> 20) : Translate("indisponible"));
    m_totalBytes = space ? std::optional(space->totalBytes) : std::nullopt;
    ShowKeptSpace();
}

// A small disk keeps a tenth of itself free, not the whole minimum; the operator sees what is in force.
void CQVPropPageArchivage::ShowKeptSpace()
{
    SetPlainText(m_keptSpace, FormatGigabytes(m_keptMegabytes));
    const auto minimum = static_cast<uint32_t>(m_keptMegabytes);
    SetPlainText(m_floor, m_totalBytes
                              ? FormatMegabytes(CQVBubbleStoreManager::ComputeFreeSpaceFloor(minimum, *m_totalBytes) >> 20)
                              : Translate("indisponible"));
}

void CQVPropPageArchivage::ShowRetention(uint32_t minutes)
{
    // Whole hours decide: 59 minutes give 0 and count as unlimited, 60 give 1 and open the two
    // controls. Store reads the count even while it is disabled, so Show must fill it in both
    // cases.
    const bool limited = minutes / kMinutesPerHour != 0;
    m_unlimited->setChecked(!limited);
    m_retentionField->Show(minutes);
    m_retention->setEnabled(limited);
    m_unit->setEnabled(limited);
}

void CQVPropPageArchivage::OnBrowse()
{
    if (const auto folder = BrowseForFolder(this, "Choisissez un répertoire :", m_path))
    {
        m_path = *folder;
        ShowDiskSpace();
    }
}

void CQVPropPageArchivage::OnStepFreeSpace(bool raise)
{
    // The two tests differ at exactly 20 GB, so that going down retraces the way up: raising goes
    // from 20480 to 25600, lowering goes back to 20480 and then to 19456.
    const bool isLong = raise ? m_keptMegabytes >= kLongStepsFrom : m_keptMegabytes > kLongStepsFrom;
    const int64_t step = isLong ? kLongStep : kMegabytesPerGigabyte;
    // The sum is made in 64 bits, so a step near INT32_MAX is clamped instead of overflowing.
    m_keptMegabytes = static_cast<int32_t>(
        std::clamp<int64_t>(m_keptMegabytes + (raise ? step : -step), TServerSettings::kLeastFreeMegabytes, INT32_MAX));
    ShowKeptSpace();
}

void CQVPropPageArchivage::OnRebuild()
{
    // Read before the question opens, as the key may be released by the time it is answered.
    // Holding Ctrl turns the parallel rebuild off.
    const bool parallel = !QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    // Store runs only after a yes, so declining writes nothing, and a refused value stops the
    // rebuild.
    if (!AskQuestion(this,
                     "La base de données va être reconstruite, cette opération peut être longue.\nVoulez-vous continuer ?") ||
        !Store())
        return;
    GetApplication().RefreshAll();
    CQVDialRebuildBDD dialog(m_stores, this);
    dialog.SetParallel(parallel);
    dialog.Run();
}
