/*
 * Shows an alarm gate as one form and writes the form back to its inputs, outputs and settings.
 * SetObject binds the gate and calls Fill, which reads the links into the widgets; Store runs
 * FindRefusal first and changes the gate only when no check fails. Keypad, calendar and detectors
 * are links held by the gate's inputs, whereas lights and sirens are output points whose own link
 * names a gate output. Storing therefore sets inputs on the gate but unlinks and relinks the
 * output points themselves.
 */
#include "Pages/Automaton/QVPropPageAlarm.h"

#include "Automaton/Gates/QVPorteALARM.h"
#include "Automaton/QVAutomate.h"
#include "Bubble/IO/QVListIO.h"
#include "Pages/PointLabel.h"
#include "Pages/TextRules.h"
#include "Toolkit/Prompts.h"

#include <QHeaderView>

namespace
{

// The siren outputs directly follow the mail output and run from kFirstSiren to kFirstSiren + 31.
constexpr int kFirstSiren = CQVPorteALARM::kMailOutput + 1;
constexpr int kSirenCount = 32;
constexpr std::string_view kNoSignal = "-- aucun signal sélectionné --"; // translated on display

// An unlinked input of the panel copies the constant 0, which stands for none here.
const CQVIOBasic* GetSource(const CQVPorteALARM& gate, int input)
{
    const CQVIOBasic* link = gate.GetInput(input)->GetLink();
    return IsConstantPoint(link) ? nullptr : link;
}

// Inputs come before outputs, each in its list's own order. Constants are left out because
// GetSource already reads them as no choice.
std::vector<CQVIOBasic*> ListLogicPoints(const TLogicModules& modules)
{
    std::vector<CQVIOBasic*> points;
    for (const CQVListIOBasic* list : {&modules.inputs, &modules.outputs})
    {
        for (CQVIOBasic* point : *list)
        {
            if (point->IsLogic() && !IsConstantPoint(point))
                points.push_back(point);
        }
    }
    return points;
}

} // namespace

PointChecklist::PointChecklist(CQVListView* list) : m_list(list)
{
    constexpr int kBoxColumnWidth = 24;
    list->header()->resizeSection(0, kBoxColumnWidth);
    // A name longer than the list widens its column, which then scrolls sideways.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    constexpr int kShownRows = 7;
    list->setMinimumHeight(list->fontMetrics().height() * (kShownRows + 1));
}

// The points keep the order they come in; unlike PointChoice, nothing is sorted here.
void PointChecklist::Fill(std::vector<CQVIOBasic*> points, const std::function<bool(const CQVIOBasic&)>& checked)
{
    m_points = std::move(points);
    m_list->clear();
    for (size_t index = 0; index < m_points.size(); ++index)
    {
        QTreeWidgetItem* row = m_list->AddRow({{}, GetPointLabel(*m_points[index])}, static_cast<qulonglong>(index));
        row->setCheckState(0, checked(*m_points[index]) ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<CQVIOBasic*> PointChecklist::GetChecked() const
{
    std::vector<CQVIOBasic*> checked;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
    {
        // The row number is used as the index into m_points, so the rows must stay in the order in
        // which Fill added them.
        if (m_list->topLevelItem(row)->checkState(0) == Qt::Checked)
            checked.push_back(m_points[row]);
    }
    return checked;
}

// Only builds the widgets. m_gate is not bound yet, so nothing here may read it; the name's
// callback uses it when it runs.
CQVPropPageAlarm::CQVPropPageAlarm(const TLogicModules& modules) : CQVMyPropertyPage(kObjectPage), m_modules(modules)
{
    Form form(this);
    Form group = form.AddGroup("Alarme");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(GetGateLabel(*m_gate, m_name->GetText())); });
    Form keypad = group.AddRow("Entrée (clavier) :");
    m_keypad = PointChoice(keypad.AddNameCombo("keypad", {}), {});
    m_monostable = keypad.AddRadio("monostable", "Monostable");
    m_bistable = keypad.AddRadio("bistable", "Bistable");
    m_calendar = CalendarChoice(group.AddNameCombo("calendar", "Calendrier :"), "-- pas de calendrier --");
    // The lists take the whole width, one above the other, for the points' long names.
    Form lists = group.AddColumn();
    Form detectors = lists.AddGroup("Détecteurs");
    m_detectors = PointChecklist(detectors.AddList("detectors", {"", "Nom"}));
    Form outputs = lists.AddGroup("Sorties");
    m_armedLight = PointChoice(outputs.AddNameCombo("armedLight", "Sortie d'état (LED rouge) :"), kNoSignal);
    m_disarmedLight = PointChoice(outputs.AddNameCombo("disarmedLight", "Sortie d'état inversé  (LED verte) :"), kNoSignal);
    outputs.AddLabel("Sorties (sirène) :");
    m_sirens = PointChecklist(outputs.AddList("sirens", {"", "Nom"}));
    m_delay = DurationField(group, "delay", "Temporisation :");
    Form message = group.AddGroup("email/sms");
    m_subject = message.AddEdit("subject", "Sujet :");
    m_message = message.Add<CQVMultiLineEdit>("message", "Message :");
    m_recipients = std::make_unique<RecipientList>(message);
}

void CQVPropPageAlarm::SetObject(const CQVTreeObject& node)
{
    // The gate is bound before Fill, since Fill, IsSirenOutput and the name's callback all
    // dereference it.
    m_gate = FindObject<CQVPorteALARM>(node);
    // The recipients are handed over here only; neither Fill nor Store touches them.
    m_recipients->SetAlert(*m_gate, m_modules.contacts);
    Fill();
}

bool CQVPropPageAlarm::Delete(CQVObject* object)
{
    return DeleteGate(m_modules.automaton, object);
}

bool CQVPropPageAlarm::IsSirenOutput(const CQVIOBasic* point) const
{
    for (int index = kFirstSiren; index < kFirstSiren + kSirenCount; ++index)
    {
        // The null test comes first, so a free output point never counts as one of this gate's
        // sirens.
        if (point && point == m_gate->GetOutput(index))
            return true;
    }
    return false;
}

void CQVPropPageAlarm::Fill()
{
    m_name->SetText(m_gate->GetName());
    // There is no none entry, because an alarm cannot be stored without a keypad.
    m_keypad.Fill(ListLogicPoints(m_modules), false);
    m_keypad.Select(GetSource(*m_gate, CQVPorteALARM::kFirstKeypad));
    // A gate without a keypad must show an empty combo, so that FindRefusal asks for one instead
    // of accepting a point the user never chose.
    if (!GetSource(*m_gate, CQVPorteALARM::kFirstKeypad))
        m_keypad.GetCombo()->setCurrentIndex(-1);
    (m_gate->GetBistable(0) ? m_bistable : m_monostable)->setChecked(true);
    m_calendar.Fill(m_modules.calendars);
    m_calendar.Select(GetSource(*m_gate, CQVPorteALARM::kCalendar));

    // Unlinked inputs leave nulls in this list; they match no point, since the comparison is with
    // the address of a real one.
    std::vector<const CQVIOBasic*> detectors;
    for (int index = 0; index < CQVPorteALARM::kDetectorCount; ++index)
        detectors.push_back(GetSource(*m_gate, CQVPorteALARM::kFirstDetector + index));
    m_detectors.Fill(ListLogicPoints(m_modules),
                     [&](const CQVIOBasic& point) { return std::ranges::count(detectors, &point) != 0; });

    FillDrivenChoice(m_armedLight, m_modules.outputs, m_gate->GetOutput(CQVPorteALARM::kArmedOutput));
    FillDrivenChoice(m_disarmedLight, m_modules.outputs, m_gate->GetOutput(CQVPorteALARM::kDisarmedOutput));
    std::vector<CQVIOBasic*> sirens;
    for (CQVIOBasic* point : m_modules.outputs)
    {
        // Offered are the free points and those that this gate already drives as sirens. Points
        // driven by its lights or by another gate are left out, so Store cannot take them over.
        if (!point->GetLink() || IsSirenOutput(point->GetLink()))
            sirens.push_back(point);
    }
    m_sirens.Fill(std::move(sirens), [this](const CQVIOBasic& point) { return IsSirenOutput(point.GetLink()); });

    m_delay.Show(m_gate->GetTimeActivation());
    m_subject->SetText(m_gate->GetSubject());
    m_message->setPlainText(ShowMultiLine(m_gate->GetMessage()));
}

std::string_view CQVPropPageAlarm::FindRefusal() const
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return refusal;
    if (!m_keypad.GetSelected())
        return "Vous devez sélectionner un clavier.";
    const size_t detectors = m_detectors.GetChecked().size();
    if (detectors == 0)
        return "Vous devez sélectionner au moins un détecteur.";
    // Each detector takes one gate input, so more than kDetectorCount could not all be linked.
    if (detectors > CQVPorteALARM::kDetectorCount)
        return "Vous pouvez sélectionner au plus 32 détecteurs.";
    // A 33rd siren would be linked past the range that IsSirenOutput recognises, so the page would
    // no longer show it as a siren. Having none is allowed.
    if (m_sirens.GetChecked().size() > kSirenCount)
        return "Vous pouvez sélectionner au plus 32 sirènes.";
    if (!AreWindows1252({m_subject, m_message}))
        return kUnsupportedText;
    // Read is tested last here, which lets Store dereference it without testing again.
    return m_delay.Read() ? std::string_view() : DurationField::kTooLarge;
}

// The sirens come last, so a point chosen both as a light and as a siren ends as a siren.
bool CQVPropPageAlarm::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal);
    // Taken only after the checks, so a refusal leaves the gate untouched, and held until the
    // return so that the whole change is made under one lock.
    const auto lock = m_modules.automaton.Lock();
    m_gate->SetName(m_name->GetText());
    // The page edits a single keypad: every keypad input is cleared, then the first one gets the
    // choice. An input on a built-in constant keeps it, as LinkGateInput does with null.
    for (int keypad = 0; keypad < CQVPorteALARM::kKeypadCount; ++keypad)
        LinkGateInput(*m_gate, CQVPorteALARM::kFirstKeypad + keypad, nullptr);
    LinkGateInput(*m_gate, CQVPorteALARM::kFirstKeypad, m_keypad.GetSelected());
    m_gate->SetBistable(0, m_bistable->isChecked());
    LinkGateInput(*m_gate, CQVPorteALARM::kCalendar, m_calendar.GetSelectedPoint());

    const std::vector<CQVIOBasic*> detectors = m_detectors.GetChecked();
    // The checked detectors are packed from the first input on and the other inputs are cleared.
    // With three checked, offsets 0 to 2 are linked and the rest receive null, whatever inputs
    // they held before.
    for (int index = 0; index < CQVPorteALARM::kDetectorCount; ++index)
        LinkGateInput(*m_gate, CQVPorteALARM::kFirstDetector + index, index < int(detectors.size()) ? detectors[index] : nullptr);

    StoreDrivenChoice(m_armedLight, m_gate->GetOutput(CQVPorteALARM::kArmedOutput));
    StoreDrivenChoice(m_disarmedLight, m_gate->GetOutput(CQVPorteALARM::kDisarmedOutput));
    for (CQVIOBasic* point : m_sirens.GetPoints())
    {
        // Only links to this gate's sirens are cut. A point that was free when the lists were
        // filled may just have become a light above, and that link must survive when it is not
        // checked as a siren.
        if (IsSirenOutput(point->GetLink()))
            point->SetLink(nullptr);
    }
    // Each checked siren gets an output of its own in list order, so the third is linked to
    // kFirstSiren + 2. This must follow the unlinking, which would otherwise undo it.
    for (int index = 0; CQVIOBasic * siren : m_sirens.GetChecked())
        siren->SetLink(m_gate->GetOutput(kFirstSiren + index++));

    m_gate->SetMessage(ReadMultiLine(m_message->toPlainText()));
    m_gate->SetSubject(m_subject->GetText());
    // Both times take the one duration of the page; Fill shows the activation time.
    m_gate->SetTimeActivation(*m_delay.Read());
    m_gate->SetTimeTrigger(*m_delay.Read());
    return true;
}
