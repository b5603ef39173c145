// What the pages of gates and alerts share: a combo of I/O points, a duration with its unit, and the deletion of a gate.
// GUI thread only; the server is stopped while these pages are shown.
#pragma once

#include "Toolkit/Form.h"

#include <optional>
#include <vector>

class CQVAutomate;
class CQVIOBasic;
class CQVListBubbleFilterAnalyse;
class CQVListIOBasic;
class CQVObject;
class CQVPorteBasic;

// A combo of points. The none entry comes first, the points follow in the byte order of their names. An item holds the place of
// its point in a copy of the list, so the choice is read back only from points that are still in the application's lists.
class PointChoice
{
public:
    static constexpr std::string_view kNone = "------------"; // not translated

    PointChoice() = default;
    PointChoice(CQVComboBox* combo, std::string_view none) : m_combo(combo), m_none(none) {}

    // `kind` keeps only the points that such an input can copy; without it every point is offered.
    void Fill(const CQVListIOBasic& points, const CQVIOBasic* kind = nullptr, bool withNone = true);
    void Fill(std::vector<CQVIOBasic*> points, bool withNone = true);
    void Select(const CQVIOBasic* point); // the none entry for a point that is not offered
    bool HasSelection() const { return m_combo->currentIndex() >= 0; }
    CQVIOBasic* GetSelected() const; // null for none
    const std::vector<CQVIOBasic*>& GetPoints() const { return m_points; }
    CQVComboBox* GetCombo() const { return m_combo; }

private:
    CQVComboBox* m_combo = nullptr;
    std::string m_none;
    std::vector<CQVIOBasic*> m_points;
};

// A note under a page's input choices: for each chosen point that nothing can ever raise (a plate scenario with no reader), the
// point and why, so that nothing is built on an event that never comes. Hidden while every chosen point may fire.
class SilentInputsNote
{
public:
    SilentInputsNote() = default;
    SilentInputsNote(Form& form, const CQVListBubbleFilterAnalyse& filters);

    void Follow(const PointChoice& choice); // told again whenever that choice changes; the choice stays where it is
    void Update() const;

private:
    class Watch;
    Watch* m_watch = nullptr;
};

// The output points that are free or driven by `driver`, with the first one it drives selected. Storing unlinks those that it
// drove and links the chosen one.
void FillDrivenChoice(PointChoice& choice, const CQVListIOBasic& outputs, const CQVIOBasic* driver);
void StoreDrivenChoice(const PointChoice& choice, CQVIOBasic* driver);

// Whether a point may feed such an input: logic to logic, analog to analog.
bool IsSameKind(const CQVIOBasic& point, const CQVIOBasic& input);

// A count with "ms", "s" or "min" beside it, shown in the largest unit that divides the value.
class DurationField
{
public:
    static constexpr std::string_view kTooLarge = "La durée saisie est trop grande.";

    DurationField() = default;
    DurationField(Form& form, std::string_view name, std::string_view label);

    void Show(uint32_t milliseconds);
    std::optional<uint32_t> Read() const; // empty when it does not fit in 32 bits; an empty field reads 0
    CQVEdit* GetEdit() const { return m_count; }

private:
    CQVEdit* m_count = nullptr;
    CQVComboBox* m_unit = nullptr;
};

// The product of a typed count and its unit, when it fits in 32 bits.
std::optional<uint32_t> Multiply(int64_t count, uint32_t factor);

// In the byte order of their names, keeping the order of equal ones.
template <class Item, class Name>
void SortByName(std::vector<Item>& items, Name name)
{
    std::ranges::stable_sort(items, [&](const Item& a, const Item& b) {
        return std::ranges::lexicographical_compare(
            name(a), name(b), [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
}

// Links a gate input to the chosen point. None leaves a built-in constant where it is: every start links an unlinked input to
// its gate's constant all the same, and the stored program stays as it was.
void LinkGateInput(CQVPorteBasic& gate, int index, CQVIOBasic* chosen);

// The one body of "Supprimer" for every gate: the links to its outputs go with it.
bool DeleteGate(CQVAutomate& automaton, CQVObject* gate);
