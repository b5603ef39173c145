/*
 * Edits the steps of a camera's current tour and plays them as a simulation. Bind comes first, as
 * it sets the camera the rest works on. The chosen preset is kept by GUID and the chosen step by
 * its index in the tour; ShowStep sets the arrows, times and fields from these two and from
 * m_simulating. Changes to the steps go through the PTZ manager and end in OnStepsChanged. OnStart
 * and OnStop run the camera and the player, whose pictures OnTimer shows.
 */
#include "Pages/PTZ/StepListPage.h"

#include "Pages/DurationField.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/App/QVDico.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/QVJpegControl.h"

#include <QListWidget>
#include <QScopedValueRollback>

namespace
{

constexpr int kSpeedMode = 2;
constexpr QSize kPictureSize{320, 240}; // the 4:3 of most cameras
// The two limits that the refusals in ReadTimes spell out, as 1 min and 60 min; limit and message
// change together.
constexpr uint64_t kLongestTravelMs = 60'000;
constexpr uint64_t kLongestViewMs = 3'600'000;

// Item data is the GUID, as text, so that a refresh of the model between two clicks does no harm.
QVariant ToItemData(CQVGUID guid)
{
    return QVariant::fromValue(qMakePair(static_cast<qulonglong>(guid.high), static_cast<qulonglong>(guid.low)));
}

CQVGUID FromItemData(const QListWidgetItem* item)
{
    // No current item gives an empty GUID, and OnPresetChosen then keeps the former choice.
    if (!item)
        return {};
    const auto pair = item->data(Qt::UserRole).value<QPair<qulonglong, qulonglong>>();
    return {pair.first, pair.second};
}

void AddItem(QListWidget& list, const std::string& text, CQVGUID guid, CQVGUID selected)
{
    auto* item = new QListWidgetItem(ToQString(text), &list);
    item->setData(Qt::UserRole, ToItemData(guid));
    if (guid == selected)
        list.setCurrentItem(item);
}

} // namespace

StepListPage::StepListPage(TPageFlags flags, std::string_view title) : LivePage(flags)
{
    Form form(this);
    Form group = form.AddGroup(title);
    m_header = group.AddColumn("header");
    Form lists = group.AddRow();
    Form presets = lists.AddColumn();
    presets.AddLabel("Prépositions définies :");
    m_presets = presets.Add<QListWidget>("presets", {});
    connect(m_presets, &QListWidget::itemClicked, this, [this] { OnPresetChosen(); });
    Form moves = lists.AddColumn();
    m_arrows[0] = moves.AddIconButton("addStep", "right", "->", [this] { OnAddStep(); });
    m_arrows[1] = moves.AddIconButton("removeStep", "left", "<-", [this] { OnRemoveStep(); });
    Form steps = lists.AddColumn();
    steps.AddLabel("Parcours :");
    m_steps = steps.Add<QListWidget>("steps", {});
    connect(m_steps, &QListWidget::itemClicked, this, [this] { OnStepChosen(); });
    Form order = lists.AddColumn();
    m_arrows[2] = order.AddIconButton("stepUp", "up", "Monter", [this] { OnMoveStep(-1); });
    m_arrows[3] = order.AddIconButton("stepDown", "down", "Descendre", [this] { OnMoveStep(1); });

    // Below the lists, so that the page fits beside the widest tree.
    Form times = group.AddColumn();
    // The references set the two members named in the call, and the unit list is named after the
    // number, as in "travelUnit". Leaving the number or choosing a unit applies the times at once.
    const auto addTime = [&](Form::Text name, Form::Text label, CQVEdit*& number, CQVComboBox*& unit) {
        Form row = times.AddRow(label);
        number = row.AddNumber(name);
        connect(number, &QLineEdit::editingFinished, this, [this] { ApplyFromField(); });
        unit = row.AddNameCombo(std::string(name) + "Unit", {}, [this] { ApplyFromField(); }); // not translated
        FillDurationUnits(*unit);
    };
    addTime("travel", "Temps de déplacement :", m_travel, m_travelUnit);
    addTime("view", "Temps de visualisation :", m_view, m_viewUnit);
    m_fields = times.AddColumn("stepFields");
    m_passedOver = group.AddNote("Les étapes dont la préposition est indéfinie sont passées : mémorisez d'abord sa position sur "
                                 "la page de la préposition.",
                                 "passedOver");
    m_passedOver->hide();

    Form simulation = form.AddGroup("Simulation");
    Form row = simulation.AddRow();
    Form buttons = row.AddColumn();
    m_start = buttons.AddButton("start", "Démarrer", [this] { OnStart(); });
    m_stop = buttons.AddButton("stop", "Arrêter", [this] { OnStop(); });
    m_stop->setEnabled(false);
    m_preview = row.Add<CQVJpegControl>("preview", {});
    m_preview->setFixedSize(kPictureSize);
}

CQVPTZBasic& StepListPage::GetManager() const
{
    return *m_device->GetPTZ();
}

void StepListPage::Bind(const CQVTreeObject& node)
{
    CQVPeriphBasic* device = FindObject<CQVPeriphBasic>(node);
    // The same camera bound again keeps both selections, so a refresh does not lose the operator's
    // place; with another camera they would point at the wrong things.
    if (device != m_device)
    {
        m_selectedPreset = {};
        m_selectedStep = -1;
    }
    m_device = device;
    m_image.Clear();
    m_preview->ShowImage(m_image);
    m_preview->ShowText({});
}

CQVPTZVideoPosition* StepListPage::GetSelectedStep() const
{
    const CQVPTZRondeVCam* tour = m_device ? GetManager().GetCurrentTour() : nullptr;
    return tour ? tour->GetAt(m_selectedStep) : nullptr;
}

void StepListPage::FillLists()
{
    const QSignalBlocker blockPresets(m_presets);
    const QSignalBlocker blockSteps(m_steps);
    m_presets->clear();
    m_steps->clear();
    m_passedOver->hide();
    if (!m_device)
        return;
    CQVPTZBasic& manager = GetManager();
    bool presetFound = false;
    for (const auto& preset : manager.GetPositionList())
    {
        AddItem(*m_presets, preset->GetName() + (preset->IsDefault() ? Translate(" (défaut)") : ""), preset->GetGUID(),
                m_selectedPreset);
        presetFound = presetFound || preset->GetGUID() == m_selectedPreset;
    }
    // A preset deleted meanwhile is dropped here, and ShowStep then disables the add arrow.
    if (!presetFound)
        m_selectedPreset = {};
    const CQVPTZRondeVCam* tour = manager.GetCurrentTour();
    // An index past the end becomes no selection, such as 3 in a tour cut down to 3 steps.
    if (!tour || m_selectedStep >= tour->GetSize())
        m_selectedStep = -1;
    bool passesOver = false;
    for (int index = 0; tour && index < tour->GetSize(); ++index)
    {
        const CQVPTZPosition* preset = tour->GetAt(index)->GetPosition();
        m_steps->addItem(ToQString(preset ? preset->GetName() : std::string()));
        // An existing preset that is not valid raises the note; a step with no preset shows as an
        // empty row and does not.
        passesOver = passesOver || (preset && !preset->IsValid());
    }
    m_passedOver->setVisible(passesOver);
    // An index of -1 leaves no current row. ShowStep comes last because it counts the rows for the
    // down arrow.
    m_steps->setCurrentRow(m_selectedStep);
    ShowStep();
}

void StepListPage::ShowStep()
{
    const CQVPTZVideoPosition* step = GetSelectedStep();
    const bool enabled = step && !m_simulating;
    for (QWidget* control : std::initializer_list<QWidget*>{m_travel, m_travelUnit, m_view, m_viewUnit})
        control->setEnabled(enabled);
    // Each arrow is usable only while it has a preset to add or a step to remove or move that way.
    const bool usable[] = {!m_simulating && !m_selectedPreset.IsNull(), enabled, enabled && m_selectedStep > 0,
                           enabled && m_selectedStep + 1 < m_steps->count()};
    // Both arrays share one order: add, remove, up, down. With three steps and the last selected,
    // at index 2, up is usable and down is not, as 2 + 1 < 3 fails.
    for (size_t arrow = 0; arrow < m_arrows.size(); ++arrow)
        m_arrows[arrow]->setEnabled(usable[arrow]);
    if (step)
    {
        ShowDuration(*m_travel, *m_travelUnit, step->GetTimeGoto());
        ShowDuration(*m_view, *m_viewUnit, step->GetTimeView());
    }
    else
    {
        m_travel->clear();
        m_view->clear();
        m_travelUnit->setCurrentIndex(-1);
        m_viewUnit->setCurrentIndex(-1);
    }
    ShowStepFields(step);
}

// The first refusal is shown; a product is taken without wrapping, so a huge number is refused too.
std::optional<StepListPage::TTimes> StepListPage::ReadTimes(bool& refused)
{
    // Tells the two empty answers apart: no selected step leaves it false, a refused field sets
    // it.
    refused = false;
    if (!GetSelectedStep())
        return std::nullopt;
    const auto refuse = [&](std::string_view message) {
        Refuse(message);
        refused = true;
        return std::nullopt;
    };
    const std::optional<uint64_t> travel = ReadDuration(*m_travel, *m_travelUnit);
    if (!travel)
        return refuse("Vous devez remplir tous les champs.");
    if (*travel > kLongestTravelMs)
        return refuse("Le temps de déplacement doit être compris entre 0 et 1 min.");
    const std::optional<uint64_t> view = ReadDuration(*m_view, *m_viewUnit);
    if (!view)
        return refuse("Vous devez remplir tous les champs.");
    if (*view > kLongestViewMs)
        return refuse("Le temps de visualisation doit être compris entre 0 et 60 min.");
    // Both fit in 32 bits once the limits are checked: the larger is 3,600,000.
    return TTimes{static_cast<uint32_t>(*travel), static_cast<uint32_t>(*view)};
}

// The message box of a refusal takes the focus, which would apply once more.
void StepListPage::ApplyFromField()
{
    if (m_applying || !m_device || !GetSelectedStep())
        return;
    // Put back on the way out, so that the next edit applies again.
    const QScopedValueRollback guard(m_applying, true);
    ApplyNow();
}

void StepListPage::OnPresetChosen()
{
    if (const CQVGUID chosen = FromItemData(m_presets->currentItem()); !chosen.IsNull())
        m_selectedPreset = chosen;
    ShowStep();
}

void StepListPage::OnStepChosen()
{
    if (m_steps->currentRow() >= 0)
    {
        // A click on the list first takes the focus from a time field, so its editingFinished
        // applies to the former step before the index changes here.
        m_selectedStep = m_steps->currentRow();
        ShowStep();
    }
}

void StepListPage::OnAddStep()
{
    if (!m_device || m_selectedPreset.IsNull())
        return;
    CQVPTZBasic& manager = GetManager();
    // The new step is taken to be the last: a tour that now has 4 steps selects index 3. A failed
    // add keeps the selection, and OnStepsChanged runs either way.
    if (manager.AddStep(manager.GetPositionList().FindByGUID(m_selectedPreset)))
        m_selectedStep = manager.GetCurrentTour()->GetSize() - 1;
    OnStepsChanged();
}

void StepListPage::OnRemoveStep()
{
    CQVPTZVideoPosition* step = GetSelectedStep();
    if (!step)
        return;
    GetManager().RemoveStep(step);
    // The following step moves to this index, so keeping it would let a second click remove that
    // one too.
    m_selectedStep = -1;
    OnStepsChanged();
}

void StepListPage::OnMoveStep(int offset)
{
    CQVPTZRondeVCam* tour = m_device ? GetManager().GetCurrentTour() : nullptr;
    CQVPTZVideoPosition* step = GetSelectedStep();
    const int index = m_selectedStep;
    // Index 2 moved by -1 swaps steps 2 and 1 and selects 1, so the selection follows the step; at
    // either end nothing happens.
    if (!tour || !step || index + offset < 0 || index + offset >= tour->GetSize())
        return;
    GetManager().SwapSteps(tour->GetAt(index), tour->GetAt(index + offset));
    m_selectedStep = index + offset;
    OnStepsChanged();
}

void StepListPage::OnStart()
{
    // A refused field ends it here, before the camera is started.
    if (!m_device || !Store())
        return;
    m_device->StartDevice();
    StartTour();
    // A player that still runs keeps its source. Without a source the text stays and the
    // simulation still counts as started, so that OnStop can end it.
    if (!m_player.IsRunning())
    {
        m_preview->ShowText(Translate("Connexion en cours..."));
        if (DistributorPtr source = GetSimulationSource())
        {
            m_player.SetSource(std::move(source), kSpeedMode, 0, 0, 0);
            m_player.Start();
        }
    }
    // Set before EnableStepControls, whose ShowStep reads it.
    m_simulating = true;
    EnableStepControls(false);
}

void StepListPage::OnStop()
{
    if (m_device)
        m_device->StopDevice();
    m_player.Stop();
    m_image.Clear();
    m_preview->ShowText({});
    m_simulating = false;
    EnableStepControls(true);
}

void StepListPage::EnableStepControls(bool enabled)
{
    m_start->setEnabled(enabled);
    m_stop->setEnabled(!enabled);
    std::vector<QWidget*> controls = GetLockedControls();
    controls.insert(controls.end(), {m_presets, m_steps});
    for (QWidget* control : controls)
        control->setEnabled(enabled);
    // Comes last because it decides on the arrows and time fields one by one: unlocking the lists
    // does not make them all usable.
    ShowStep();
}

void StepListPage::Leave()
{
    if (m_device)
        m_device->StopDevice();
    m_player.Stop();
}

// Another page, the end of the dialog or a rebuild of the tree ends the simulation.
void StepListPage::hideEvent(QHideEvent* event)
{
    LivePage::hideEvent(event);
    // Outside a simulation, hiding the page leaves the camera alone. OnStop also empties the
    // picture and unlocks the controls for the next showing.
    if (m_simulating)
    {
        Leave();
        OnStop();
    }
}

void StepListPage::OnTimer()
{
    // Once m_simulating is false, no late picture is drawn over the cleared preview.
    if (m_simulating && m_player.GetNextImage(m_image))
        m_preview->ShowImage(m_image);
}
