/*
 * Two pages edit a camera's steps on top of the shared step list. SetObject binds the device and
 * then fills the page; the tour page makes its own tour the manager's current one in between,
 * because the shared lists show the current tour's steps. The tour page's Store validates first
 * and writes after, so a refusal leaves the tour as it was. For the simulation, one page takes the
 * picture of the device's first video and the other that of the manager's own distributor.
 */
#include "Pages/PTZ/TourPages.h"

#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "Toolkit/Prompts.h"

namespace
{

// The refusal text in Validate spells out both bounds, so they change together.
constexpr int kLeastSpeed = 1;
constexpr int kMostSpeed = 100;

} // namespace

CQVPropPagePTZRonde::CQVPropPagePTZRonde() : StepListPage(kObjectPage, "Ronde")
{
    Form row = GetHeader().AddRow();
    m_name = row.AddEdit("name", "Nom :", [this] {
        // Fill writes the name with m_filling set, so that showing a tour does not count as
        // renaming it in the tree.
        if (!m_filling)
            GetHost().SetSelectedItemText(m_name->GetText());
    });
    Form checks = GetHeader().AddRow();
    m_default = checks.AddCheck("default", "Ronde par défaut");
    m_maskMove = checks.AddCheck("maskMove", "Masquer pendant le déplacement");
    m_speed = GetStepFields().AddRow("Vitesse :").AddNumber("speed", {}, "%");
    connect(m_speed, &QLineEdit::editingFinished, this, [this] { ApplyFromField(); });
}

// The manager is stopped here, so the tour becomes at once the one whose steps are edited.
void CQVPropPagePTZRonde::SetObject(const CQVTreeObject& node)
{
    Bind(node);
    m_tour = FindObject<CQVPTZRondeVCam>(node);
    if (GetDevice())
        GetManager().SelectTour(m_tour);
    Fill();
}

void CQVPropPagePTZRonde::ShowStepFields(const CQVPTZVideoPosition* step)
{
    m_speed->setEnabled(step && !IsSimulating());
    // Only the low eight bits of the stored speed are shown: 0x0132 appears as 50.
    if (step)
        m_speed->SetNumber(step->GetSpeed() & 0xFF);
    else
        m_speed->clear();
}

bool CQVPropPagePTZRonde::Validate(std::optional<TTimes>& times)
{
    if (m_name->GetText().empty())
        return Refuse("Le nom ne doit pas être vide.");
    bool refused = false;
    times = ReadTimes(refused);
    if (refused)
        return false;
    // No times and no refusal: the speed goes unchecked, and Store then writes the tour's own
    // fields alone.
    if (!times)
        return true;
    if (m_speed->GetText().empty())
        return Refuse("Vous devez remplir tous les champs.");
    // Both bounds are allowed: 1 and 100 pass, 0 and 101 are refused.
    if (const int64_t speed = m_speed->GetNumber(); speed < kLeastSpeed || speed > kMostSpeed)
        return Refuse("La vitesse doit être comprise entre 1 et 100 %.");
    return true;
}

// With two tours or more, exactly one stays the default; a single tour keeps its flag.
void CQVPropPagePTZRonde::StoreDefault() const
{
    CQVListPTZRondeVCam& tours = GetManager().GetTourList();
    if (tours.GetSize() < 2)
        return;
    if (m_default->isChecked())
    {
        for (const auto& tour : tours)
            tour->SetDefault(false);
        m_tour->SetDefault(true);
    }
    else if (m_tour->GetDefault() && tours.GetAt(0) != m_tour)
    {
        // Unticking hands the flag to the first tour. With A first and B the default, A takes it;
        // if A itself is the default, unticking it changes nothing.
        tours.GetAt(0)->SetDefault(true);
        m_tour->SetDefault(false);
    }
}

void CQVPropPagePTZRonde::Fill()
{
    if (!GetDevice() || !m_tour)
        return;
    m_filling = true;
    m_name->SetText(m_tour->GetName());
    m_default->setChecked(m_tour->GetDefault());
    m_maskMove->setChecked(m_tour->GetMaskMove());
    FillLists();
    m_filling = false;
}

bool CQVPropPagePTZRonde::Store()
{
    if (!GetDevice() || !m_tour)
        return false;
    std::optional<TTimes> times;
    if (!Validate(times))
        return false;
    m_tour->SetName(m_name->GetText());
    StoreDefault();
    m_tour->SetMaskMove(m_maskMove->isChecked());
    if (CQVPTZVideoPosition* step = GetSelectedStep(); step && times)
    {
        step->SetTimeGoto(times->travelMs);
        step->SetTimeView(times->viewMs);
        step->SetSpeed(static_cast<int32_t>(m_speed->GetNumber()));
    }
    return true;
}

// Its selection on event, if any, stays in the automaton.
bool CQVPropPagePTZRonde::Delete(CQVObject* object)
{
    auto* tour = dynamic_cast<CQVPTZRondeVCam*>(object);
    // Leave comes before the checks, so it takes effect even when the deletion is then refused.
    Leave();
    if (!tour || !GetDevice())
        return false;
    CQVListPTZRondeVCam& tours = GetManager().GetTourList();
    if (tours.GetSize() == 1)
        return Refuse("Impossible ! Il doit rester au moins une ronde.");
    // The flag moves on before the removal, while positions 0 and 1 still include the doomed tour;
    // the size check above ensures that a second one exists.
    if (tour->GetDefault())
        (tours.GetAt(0) == tour ? tours.GetAt(1) : tours.GetAt(0))->SetDefault(true);
    GetManager().RemoveTour(tour);
    // Fill and Store return early on a null tour, so the removed one is not touched again.
    if (tour == m_tour)
        m_tour = nullptr;
    return true;
}

void CQVPropPagePTZRonde::StartTour()
{
    GetManager().SelectTour(m_tour);
}

DistributorPtr CQVPropPagePTZRonde::GetSimulationSource() const
{
    const CQVVideoBasic* first = GetDevice()->GetVideoList(0)->GetHead();
    return first ? first->GetDistributor() : nullptr;
}

CQVPropPagePTZVCam::CQVPropPagePTZVCam() : StepListPage(kSettingsPage, "Caméras virtuelles") {}

void CQVPropPagePTZVCam::SetObject(const CQVTreeObject& node)
{
    Bind(node);
    Fill();
}

void CQVPropPagePTZVCam::Fill()
{
    if (GetDevice())
        FillLists();
}

bool CQVPropPagePTZVCam::Store()
{
    if (!GetDevice())
        return false;
    // Store does not consult this flag: after a refusal there are no times, nothing is written,
    // and the result is still true.
    bool refused = false;
    if (const std::optional<TTimes> times = ReadTimes(refused))
    {
        CQVPTZVideoPosition* step = GetSelectedStep();
        step->SetTimeGoto(times->travelMs);
        step->SetTimeView(times->viewMs);
    }
    return true;
}

// The device's streams changed: the tree shows them, and selects this node again.
void CQVPropPagePTZVCam::OnStepsChanged()
{
    FillLists();
    GetHost().RebuildTree();
}

DistributorPtr CQVPropPagePTZVCam::GetSimulationSource() const
{
    return GetManager().GetDistributor();
}
