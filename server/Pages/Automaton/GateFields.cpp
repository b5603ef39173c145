/*
 * Fills the point and duration widgets of the gate pages, reads them back and applies the choices
 * to gates. A PointChoice keeps its own sorted copy of the points, and its combo items hold places
 * in that copy, so a selection is read through the same list that filled it. SilentInputsNote
 * follows such choices and rewrites its text whenever one changes. An output point records its
 * driver in its own link, so the driven choices search the outputs for it rather than ask the
 * gate. DurationField turns milliseconds into a count and a unit, and Multiply turns them back
 * with an overflow check.
 */
#include "Pages/Automaton/GateFields.h"

#include "Automaton/QVAutomate.h"
#include "Bubble/IO/QVListIO.h"
#include "Pages/Plates/PlatePages.h"
#include "Pages/PointLabel.h"
#include "System/App/QVDico.h"

#include <QEvent>
#include <QLabel>
#include <limits>

namespace
{

struct TUnit
{
    std::string_view text; // not translated
    uint32_t factor;
};

// Factors in milliseconds, smallest first: DurationField::Show keeps the last one that fits, so
// this order is what makes it the largest.
constexpr TUnit kUnits[] = {{"ms", 1}, {"s", 1000}, {"min", 60000}};

} // namespace

bool IsSameKind(const CQVIOBasic& point, const CQVIOBasic& input)
{
    return point.IsAnalog() == input.IsAnalog();
}

void PointChoice::Fill(const CQVListIOBasic& points, const CQVIOBasic* kind, bool withNone)
{
    std::vector<CQVIOBasic*> offered;
    for (CQVIOBasic* point : points)
    {
        if (!kind || IsSameKind(*point, *kind))
            offered.push_back(point);
    }
    Fill(std::move(offered), withNone);
}

void PointChoice::Fill(std::vector<CQVIOBasic*> points, bool withNone)
{
    SortByName(points, [](const CQVIOBasic* point) { return GetPointLabel(*point); });
    // The copy is replaced before the combo is touched, because clearing and adding items can
    // signal followers, which then read an index into m_points.
    m_points = std::move(points);
    m_combo->clear();
    if (withNone)
        m_combo->AddItem(Translate(m_none), -1);
    for (size_t index = 0; index < m_points.size(); ++index)
        m_combo->AddItem(GetPointLabel(*m_points[index]), static_cast<int64_t>(index));
    // Without a none entry nothing is selected, so the user has to make a choice.
    m_combo->setCurrentIndex(withNone ? 0 : -1);
    m_combo->FitDropDownWidth();
}

void PointChoice::Select(const CQVIOBasic* point)
{
    const auto found = std::ranges::find(m_points, point);
    // A null or unoffered point falls back to -1, the value that the none entry carries.
    if (!point || found == m_points.end() || !m_combo->SelectValue(found - m_points.begin()))
        m_combo->SelectValue(-1);
}

CQVIOBasic* PointChoice::GetSelected() const
{
    const int64_t index = m_combo->GetValue(-1);
    // The bounds check turns both the none entry and a combo without selection into null.
    return index >= 0 && index < static_cast<int64_t>(m_points.size()) ? m_points[index] : nullptr;
}

// Lives with the note, so that the pages may copy their note while they are being made.
class SilentInputsNote::Watch final : public QObject
{
public:
    // The note is the parent, so Qt deletes the watch with it.
    Watch(QLabel& note, const CQVListBubbleFilterAnalyse& filters) : QObject(&note), m_note(note), m_filters(filters)
    {
        note.installEventFilter(this); // the window passes a change of language on to its children
    }

    std::vector<const PointChoice*> choices;

    void Update() const
    {
        std::vector<const CQVIOBasic*> said;
        std::string text;
        for (const PointChoice* choice : choices)
        {
            const CQVIOBasic* point = choice->GetSelected();
            // A point chosen in several inputs is reported once, at its first choice.
            if (!point || std::ranges::count(said, point) != 0)
                continue;
            said.push_back(point);
            if (const std::string_view why = FindWhyPlatePointIsSilent(*point, m_filters); !why.empty())
                text.append(text.empty() ? "" : "\n")
                    .append(GetPointLabel(*point))
                    .append(GetLabelSeparator())
                    .append(Translate(why));
        }
        SetPlainText(&m_note, text);
        m_note.setVisible(!text.empty());
    }

private:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            Update();
        // False lets the note handle the event as well.
        return false;
    }

    QLabel& m_note;
    const CQVListBubbleFilterAnalyse& m_filters;
};

SilentInputsNote::SilentInputsNote(Form& form, const CQVListBubbleFilterAnalyse& filters)
{
    QLabel* note = form.AddNote({}, "silentInputs");
    note->hide();
    m_watch = new Watch(*note, filters); // owned by the note
}

void SilentInputsNote::Follow(const PointChoice& choice)
{
    m_watch->choices.push_back(&choice);
    // The lambda holds the watch and not this object, so it stays valid when the SilentInputsNote
    // is copied or moved; with the watch as context, Qt drops the connection when the watch dies.
    QObject::connect(choice.GetCombo(), &QComboBox::currentIndexChanged, m_watch, [watch = m_watch] { watch->Update(); });
}

void SilentInputsNote::Update() const
{
    m_watch->Update();
}

void FillDrivenChoice(PointChoice& choice, const CQVListIOBasic& outputs, const CQVIOBasic* driver)
{
    std::vector<CQVIOBasic*> offered;
    const CQVIOBasic* driven = nullptr;
    for (CQVIOBasic* point : outputs)
    {
        // Points driven by something else are left out, so a choice made here cannot take them
        // from their driver.
        if (!point->GetLink() || point->GetLink() == driver)
            offered.push_back(point);
        if (!driven && driver && point->GetLink() == driver)
            driven = point;
    }
    choice.Fill(std::move(offered));
    choice.Select(driven);
}

void StoreDrivenChoice(const PointChoice& choice, CQVIOBasic* driver)
{
    for (CQVIOBasic* point : choice.GetPoints())
    {
        // The old links go first, so moving from one output to another leaves only the new one
        // driven, and choosing none leaves none driven.
        if (point->GetLink() == driver)
            point->SetLink(nullptr);
    }
    if (CQVIOBasic* chosen = choice.GetSelected())
        chosen->SetLink(driver);
}

DurationField::DurationField(Form& form, std::string_view name, std::string_view label)
{
    Form row = form.AddRow(label);
    m_count = row.AddNumber(name, {});
    m_unit = row.AddCombo(std::string(name) + "Unit", {}); // not translated
    m_unit->SetTranslateItems(false);
    // Each item carries its factor as its value, so Show selects by factor and Read multiplies by
    // it directly.
    for (const TUnit& unit : kUnits)
        m_unit->AddItem(unit.text, unit.factor);
}

void DurationField::Show(uint32_t milliseconds)
{
    const TUnit* shown = &kUnits[0];
    for (const TUnit& unit : kUnits)
    {
        // For example 90000 divides by 1000 but not by 60000 and shows as 90 s, 120000 shows as 2
        // min, and 1500 stays 1500 ms. Zero is below every factor and shows as 0 ms.
        if (milliseconds >= unit.factor && milliseconds % unit.factor == 0)
            shown = &unit;
    }
    m_count->SetNumber(milliseconds / shown->factor);
    m_unit->SelectValue(shown->factor);
}

std::optional<uint32_t> DurationField::Read() const
{
    return Multiply(m_count->GetNumber(), static_cast<uint32_t>(m_unit->GetValue(1)));
}

std::optional<uint32_t> Multiply(int64_t count, uint32_t factor)
{
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    // Dividing the limit avoids overflowing the product: in minutes 4294967295 / 60000 gives
    // 71582, so 71582 passes and 71583 is refused. The max keeps a zero factor from dividing by
    // zero.
    if (count < 0 || static_cast<uint64_t>(count) > kLimit / std::max<uint32_t>(factor, 1))
        return std::nullopt;
    return static_cast<uint32_t>(count * factor);
}

void LinkGateInput(CQVPorteBasic& gate, int index, CQVIOBasic* chosen)
{
    if (!chosen && IsConstantPoint(gate.GetInput(index)->GetLink()))
        return;
    gate.SetInputLink(index, chosen);
}

bool DeleteGate(CQVAutomate& automaton, CQVObject* gate)
{
    auto* found = dynamic_cast<CQVPorteBasic*>(gate);
    // An object that is not a gate, or a gate that is not in this automaton's list, is refused
    // before anything changes.
    if (!found || !automaton.GetGateList().FindNode(found))
        return false;
    automaton.DeleteGate(found);
    return true;
}
