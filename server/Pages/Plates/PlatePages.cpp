/*
 * Edits plate lists and the scenarios that use them, moves lists to and from text files, and tells
 * the operator why plates will not arrive. An import is decoded, cut at separators, trimmed and
 * added plate by plate. On the list page, adding or removing a plate changes the list, applies the
 * page and fills it again; the scenario page keeps its choices in its controls until Store.
 * Scenarios and plate readers sit in one list of filters, so the code tells them apart by type or
 * by cast. The same reader check feeds the notes of both pages and the explanation given for a
 * silent point.
 */
#include "Pages/Plates/PlatePages.h"

#include "Analyse/QVBubbleFilterAnalysePlaque.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Site/QVPlaque.h"
#include "System/NativeText.h"
#include "System/Text/Text.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"
#include "platform/File.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QUtf8StringView>

namespace
{

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Carriage return and line feed each separate, so a Windows line end yields an empty piece, which
// ReadPlateFile skips.
constexpr std::string_view kSeparators = "\r\n,;";
// Blanks are trimmed at the ends but do not separate: "AB 123" stays one plate.
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kExtension = "txt";
// Only filters of these types count as plate readers. One that is not listed is not offered to
// scenarios, and it does not silence the warnings about a missing reader.
constexpr AnalyseType kReaders[] = {AnalyseType::Survision, AnalyseType::HikvisionLPR, AnalyseType::Vaxtor, AnalyseType::Absys};

// The one place where a plate file's text becomes the server's.
std::string DecodePlateText(std::string_view bytes)
{
    // Left in place, the byte order mark would become part of the first plate.
    if (bytes.starts_with(kUtf8Mark))
        bytes.remove_prefix(kUtf8Mark.size());
    const QByteArrayView raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // QString::fromUtf8 does not fail on bad bytes but puts replacement characters in their place,
    // so the check has to come first. Text that is not UTF-8 is kept byte for byte.
    if (!QUtf8StringView(raw).isValidUtf8())
        return std::string(bytes);
    return FromQString(QString::fromUtf8(raw));
}

bool IsPlateReader(const CQVBubbleFilterAnalyseBasic& filter)
{
    return std::ranges::count(kReaders, filter.GetType()) != 0;
}

// Translated on display.
constexpr std::string_view kNoReader = "Aucun lecteur de plaques n'est configuré (« Analyse vidéo ») : aucune plaque n'est lue.";
constexpr std::string_view kNoReaderChosen = "Aucun filtre d'analyse n'est choisi : ce scénario ne reçoit aucune plaque.";
constexpr std::string_view kListUnread = "Aucun scénario n'utilise cette liste : ses plaques ne déclenchent rien.";
constexpr std::string_view kPointUnfed = "Son scénario n'a aucun filtre d'analyse choisi : ce point ne se déclenche jamais.";

bool HasPlateReader(const CQVListBubbleFilterAnalyse& filters)
{
    return std::ranges::any_of(filters, [](const auto& filter) { return IsPlateReader(*filter); });
}

// Why a scenario that reads `reader` receives no plate; empty when plates may come.
std::string_view FindMissingReader(const CQVListBubbleFilterAnalyse& filters, const CQVBubbleFilterAnalyseBasic* reader)
{
    // This comes first because, with no reader configured at all, there is nothing that the
    // operator could choose.
    if (!HasPlateReader(filters))
        return kNoReader;
    // A filter that exists but does not read plates counts as none chosen, just as null does.
    return reader && IsPlateReader(*reader) ? std::string_view() : kNoReaderChosen;
}

void ShowMissingReader(QLabel& note, std::string_view missing)
{
    SetFrenchText(&note, missing);
    note.setVisible(!missing.empty());
}

} // namespace

std::string_view FindWhyPlatePointIsSilent(const CQVIOBasic& point, const CQVListBubbleFilterAnalyse& filters)
{
    // The first scenario that owns the point decides. If none does, the result is empty: there is
    // nothing to explain.
    for (const auto& filter : filters)
    {
        // Null for every other kind of filter; the loop below then ends before it asks for a
        // point, and the filter is skipped.
        const auto* scenario = dynamic_cast<const CQVBubbleFilterAnalysePlaque*>(filter.get());
        bool owns = false;
        // A null from GetIO marks the end of the scenario's points. Points are compared by
        // address, so the caller has to pass the scenario's own object and not a copy.
        for (int index = 0; scenario && !owns && scenario->GetIO(index); ++index)
            owns = scenario->GetIO(index) == &point;
        if (!owns)
            continue;
        // A scenario whose reader has been deleted finds null here and is treated as having none
        // chosen.
        const std::string_view missing = FindMissingReader(filters, filters.FindByGUID(scenario->GetStreamGUID()));
        // The general sentence speaks of "this scenario", which would make no sense beside a
        // point, so the point gets its own wording. The comparison is by text.
        return missing == kNoReaderChosen ? kPointUnfed : missing;
    }
    return {};
}

std::vector<std::string> ReadPlateFile(std::string_view bytes)
{
    const std::string text = DecodePlateText(bytes);
    std::vector<std::string> plates;
    // "AB-1, CD-2\r\n" is cut at 4, 10 and 11: the pieces "AB-1" and " CD-2" give two plates, the
    // empty one between the line end's two characters gives none, and start reaches the size, 12.
    for (size_t start = 0; start < text.size();)
    {
        // Without a further separator the search gives npos, the largest size_t, so the minimum is
        // the end of the text and the last plate needs no line end.
        const size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
        // "AB-1, CD-2" is two plates, not "AB-1" and " CD-2", which no reader would ever give.
        if (const std::string_view plate = Trim(std::string_view(text).substr(start, end - start), kBlanks); !plate.empty())
            plates.emplace_back(plate);
        start = end + 1;
    }
    return plates;
}

std::string WritePlateFile(const std::vector<std::string>& plates)
{
    std::string text;
    // Every plate gets a line end, the last one included; an empty list gives an empty text.
    for (const std::string& plate : plates)
        text += plate + "\r\n";
    return text;
}

CQVObject& CQVPropPageListPlaque::AppendItem()
{
    return *m_lists.AddNew();
}

CQVPropPagePlaque::CQVPropPagePlaque(CQVListPlaque& lists, const CQVListBubbleFilterAnalyse& filters)
    : CQVMyPropertyPage(kObjectPage), m_lists(lists), m_filters(filters)
{
    Form form(this);
    Form group = form.AddGroup("Liste de plaques");
    m_name = group.AddEdit("name", "Nom :", [this] {
        // Fill also writes this field; the flag keeps that from renaming the tree's item.
        if (!m_filling)
            GetHost().SetSelectedItemText(m_name->GetText());
    });
    Form plates = group.AddGroup("Plaques");
    Form row = plates.AddRow();
    m_plate = row.AddEdit("plate");
    m_addPlate = row.AddIconButton("addPlate", "add", "Ajouter une plaque", [this] { OnAddPlate(); });
    m_removePlate = row.AddIconButton("removePlate", "delete", "Supprimer la plaque", [this] { OnRemovePlate(); });
    row.AddIconButton("import", "folder+input", "Importer", [this] { OnImport(); });
    row.AddIconButton("export", "folder+output", "Exporter", [this] { OnExport(); });
    m_plates = plates.Add<QListWidget>("plates", {});
    m_count = plates.AddValue("count", "Nombre de plaques :");
    m_missingReader = form.AddNote({}, "missingReader");
    // As an event filter, the page sees the field's keys before the field does.
    m_plate->installEventFilter(this);
    connect(m_plate, &QLineEdit::textChanged, this, [this] { EnablePlateButtons(); });
    connect(m_plates, &QListWidget::currentItemChanged, this, [this] { EnablePlateButtons(); });
    // No signal has come yet, so the buttons' first state is set by hand.
    EnablePlateButtons();
}

void CQVPropPagePlaque::EnablePlateButtons() const
{
    // The same trimming as in OnAddPlate, so the button is not offered for text that would add
    // nothing.
    m_addPlate->setEnabled(!Trim(m_plate->GetText(), kBlanks).empty());
    m_removePlate->setEnabled(m_plates->currentItem() != nullptr);
}

// Return in the plate's field adds it, as its button does, rather than closing the dialog with what was typed.
bool CQVPropPagePlaque::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_plate && event->type() == QEvent::KeyPress)
    {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt has two codes: Return is the main key, Enter the one on the keypad.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
        {
            OnAddPlate();
            // The key goes no further, even when OnAddPlate found only blanks and added nothing.
            return true;
        }
    }
    return CQVMyPropertyPage::eventFilter(watched, event);
}

void CQVPropPagePlaque::SetObject(const CQVTreeObject& node)
{
    m_list = FindObject<CQVPlaque>(node);
    Fill();
}

// The list shows the plates in the order of their bytes; the file keeps the order in which they came.
void CQVPropPagePlaque::Fill()
{
    if (!m_list)
        return;
    m_filling = true;
    m_name->SetText(m_list->GetName());
    m_plate->clear();
    m_plates->clear();
    std::vector<std::string> plates = m_list->GetPlates();
    // Only the copy is sorted. By bytes, "AB10" comes before "AB9".
    std::ranges::stable_sort(plates);
    for (const std::string& plate : plates)
        m_plates->addItem(ToQString(plate));
    SetPlainText(m_count, std::to_string(plates.size()));
    EnablePlateButtons();
    // The plates would never reach whatever is built on the list.
    const auto readsList = [this](const auto& filter) {
        // The list is found by address among those of each scenario; filters that are not
        // scenarios never match.
        const auto* scenario = dynamic_cast<const CQVBubbleFilterAnalysePlaque*>(filter.get());
        return scenario && std::ranges::count(scenario->GetPlateLists(), m_list) != 0;
    };
    ShowMissingReader(*m_missingReader, !HasPlateReader(m_filters)                   ? kNoReader
                                        : std::ranges::none_of(m_filters, readsList) ? kListUnread
                                                                                     : std::string_view());
    m_filling = false;
}

bool CQVPropPagePlaque::Store()
{
    // After Delete has cleared m_list there is nothing to store, and true lets the page be left.
    if (!m_list)
        return true;
    if (m_name->GetText().empty())
        return Refuse("Le nom ne doit pas être vide.");
    m_list->SetName(m_name->GetText());
    return true;
}

bool CQVPropPagePlaque::Delete(CQVObject* object)
{
    auto* list = dynamic_cast<CQVPlaque*>(object);
    if (!list)
        return false;
    // Once the list is deleted, only the pointer's value is compared; clearing m_list makes Fill
    // and Store return early.
    m_lists.Delete(list);
    if (list == m_list)
        m_list = nullptr;
    return true;
}

void CQVPropPagePlaque::ApplyAndShow()
{
    // Applying comes first, while the name field still holds what was typed: Fill puts the stored
    // name back and empties the plate field.
    ApplyNow();
    Fill();
}

// Trimmed as an import is, so that a blank typed by chance makes no plate that no reader gives.
void CQVPropPagePlaque::OnAddPlate()
{
    // Kept in a variable because the trimmed plate is a view into it.
    const std::string typed = m_plate->GetText();
    const std::string_view plate = Trim(typed, kBlanks);
    if (!m_list || plate.empty())
        return;
    m_list->AddPlate(plate);
    ApplyAndShow();
}

void CQVPropPagePlaque::OnRemovePlate()
{
    const QListWidgetItem* item = m_plates->currentItem();
    if (!m_list || !item)
        return;
    // The plate is found by its text, which is copied out of the item before Fill clears the
    // widget and destroys its items.
    m_list->RemovePlate(FromQString(item->text()));
    ApplyAndShow();
}

// The plates are replaced only once the whole file has been read.
void CQVPropPagePlaque::OnImport()
{
    const std::optional<std::string> path = BrowseForFileToOpen(this, kExtension);
    if (!m_list || !path)
        return;
    const std::optional<std::string> bytes = platform::ReadWholeFile(ToNative(*path));
    // An unreadable file leaves the plates as they were.
    if (!bytes)
    {
        ShowMessage(this, "Impossible d'ouvrir le fichier.");
        return;
    }
    m_list->RemoveAll();
    for (const std::string& plate : ReadPlateFile(*bytes))
        m_list->AddPlate(plate);
    Fill();
}

void CQVPropPagePlaque::OnExport()
{
    const std::optional<std::string> path = BrowseForFileToSave(this, kExtension, "plates.txt");
    if (!m_list || !path)
        return;
    if (!platform::WriteFileAtomically(ToNative(*path), WritePlateFile(m_list->GetPlates())))
        ShowMessage(this, "Impossible de créer le fichier.");
}

CQVObject& CQVPropPageListPlaqueScenario::AppendItem()
{
    return *m_filters.CreateByType(AnalyseType::PlateScenario);
}

CQVPropPagePlaqueScenario::CQVPropPagePlaqueScenario(CQVListBubbleFilterAnalyse& filters, const CQVListPlaque& lists)
    : CQVMyPropertyPage(kObjectPage), m_filters(filters), m_plateLists(lists)
{
    Form form(this);
    Form group = form.AddGroup("Scénario");
    m_name = group.AddEdit("name", "Nom :", [this] {
        if (!m_filling)
            GetHost().SetSelectedItemText(m_name->GetText());
    });
    m_readerList = group.AddNameCombo("reader", "Filtre d'analyse :", [this] { ShowWhetherReaderIsMissing(); });
    m_reader.emplace(*m_readerList);
    group.AddLabel("Plaques :");
    m_lists = group.Add<QListWidget>("lists", {});
    m_missingReader = form.AddNote({}, "missingReader");
}

// As it would be once stored: the reader being chosen counts.
void CQVPropPagePlaqueScenario::ShowWhetherReaderIsMissing()
{
    // As in FindWhyPlatePointIsSilent, an identifier that matches no filter gives null and so
    // brings up the note.
    const CQVBubbleFilterAnalyseBasic* reader =
        m_reader->HasSelection() ? m_filters.FindByGUID(m_reader->GetSelected()) : nullptr;
    ShowMissingReader(*m_missingReader, FindMissingReader(m_filters, reader));
}

void CQVPropPagePlaqueScenario::SetObject(const CQVTreeObject& node)
{
    m_scenario = FindObject<CQVBubbleFilterAnalysePlaque>(node);
    Fill();
}

// A reader that is gone shows as "------------", and the next Store forgets it.
void CQVPropPagePlaqueScenario::Fill()
{
    if (!m_scenario)
        return;
    m_filling = true;
    m_name->SetText(m_scenario->GetName());
    m_reader->Clear();
    for (const auto& filter : m_filters)
    {
        if (IsPlateReader(*filter))
            m_reader->Add(filter->GetName(), filter->GetGUID());
    }
    // The selection has to wait until all the readers are in the combo, and the note after it
    // reads that selection.
    m_reader->Select(m_scenario->GetStreamGUID());
    ShowWhetherReaderIsMissing();
    m_lists->clear();
    const std::vector<const CQVPlaque*> chosen = m_scenario->GetPlateLists();
    for (const auto& list : m_plateLists)
    {
        // Constructed with the widget as parent, the item appends itself, so row n stands for list
        // n of m_plateLists. Store relies on this; sorting the widget would tick the wrong lists.
        auto* item = new QListWidgetItem(ToQString(list->GetName()), m_lists);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(std::ranges::count(chosen, list.get()) != 0 ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

bool CQVPropPagePlaqueScenario::Store()
{
    if (!m_scenario)
        return true;
    if (m_name->GetText().empty())
        return Refuse("Le nom ne doit pas être vide.");
    m_scenario->SetName(m_name->GetText());
    if (m_reader->HasSelection())
        m_scenario->SetStream(m_reader->GetSelected());
    // The scenario's lists are rebuilt from the ticks, so one that was unticked drops out.
    m_scenario->ClearPlateLists();
    for (int row = 0; row < m_lists->count(); ++row)
    {
        const QListWidgetItem& item = *m_lists->item(row);
        // The row serves as the index into m_plateLists, in the order in which Fill walked it.
        if (item.checkState() == Qt::Checked)
            m_scenario->AddPlateList(*m_plateLists.GetAt(row));
    }
    return true;
}

bool CQVPropPagePlaqueScenario::Delete(CQVObject* object)
{
    auto* scenario = dynamic_cast<CQVBubbleFilterAnalyseBasic*>(object);
    if (!scenario)
        return false;
    m_filters.Delete(scenario);
    // Cleared so that Fill and Store no longer reach the deleted scenario.
    if (scenario == m_scenario)
        m_scenario = nullptr;
    return true;
}
