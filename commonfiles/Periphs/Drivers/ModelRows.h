// What the driver families share to write their tables of model rows. A row is a TDeviceModel, or a TModelRow<Extra> of
// QVPeriphModel.h (the model and the family's few fields beside it), and a family keeps one table of them, in the order written.
// The family's Describe(row) fills in what follows from the row, and MakerOf gives the maker of a row:
//
// - a flat table (`const TFooRow kModels[]`) is read by type code through a TRowsByType beside it, which gives the maker of a
//   code, the type rows of the whole table, and with List what the family gives the factory; DriverOf<Driver, Describe>
//   makes a row where the family has one driver class. A family whose rows are not all listed under their own code alone
//   (templates, channels, older codes) gives the table a TRowEntry for each row. Other keys go through FindRow and GetRow;
// - where rows build on each other, the table derives from TDerivedRows: a row starts as a copy of its parent's, found by the
//   extra's class name (RowsByClassName) or by type code (RowsByType), and then takes the changes that the row lists, flat and
//   in order: All({Video(...), IO(1, 1)}). TDerivedRows::Add appends such a row; a family that sets something on every model
//   of its own gives that rule to the table's constructor. The family gives the factory the table's List, with the maker of
//   a row and a TDerivedEntry for each row, which says whether it is a type row at all (a vendor's or a generation's row is
//   not), whether it is listed and whether it is a template.
//
// A family's Describe lives in its rows file, beside the rows that it reads, even where the driver calls it, and so does the
// vendor's description that it starts from; the thin vendors write their streams with the helpers of VendorModelLists.h. A type
// code that a rule or another row names is a named constant of that file, or of the driver class where the driver reads it.
//
// A key that a table does not hold is a fault of the table, not of a device: GetRow and TDerivedRows::Get end the process with
// a fatal line that names the key, where the table is built, so that a test that builds every row finds it. The tables are
// built once, on first use, and are then only read, by any thread.
#pragma once

#include "Periphs/DeviceFactory.h"
#include "Periphs/QVPeriphModel.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A change that a row makes to the copy of its parent's row.
template <class Row>
using RowChange = std::function<void(Row&)>;

// The changes one after the other.
template <class Row>
RowChange<Row> AllChanges(std::initializer_list<RowChange<Row>> changes)
{
    return [list = std::vector<RowChange<Row>>(changes)](Row& row) {
        for (const RowChange<Row>& change : list)
            change(row);
    };
}

// Writes "a model table names <what> that it does not hold" as the process's last line, and ends it.
[[noreturn]] void FailModelTable(std::string_view what);

// The type code of a row, of either shape.
inline constexpr auto kRowType = [](const auto& row) {
    if constexpr (requires { row.model; })
        return row.model.type;
    else
        return row.type;
};

// The maker of a row of a table that lasts as long as the program: the family's driver, built from what its Describe makes of
// the row.
template <class Driver, class Row>
std::function<std::unique_ptr<CQVPeriphBasic>()> MakerOf(const Row& row, TDeviceModel (*describe)(const Row&))
{
    return [&row, describe] { return std::unique_ptr<CQVPeriphBasic>(std::make_unique<Driver>(describe(row))); };
}

// The maker of a row of a family with one driver class, built from what the family's `describe` makes of the row.
template <class Driver, auto describe>
DeviceMaker DriverOf(const auto& row)
{
    return MakerOf<Driver>(row, describe);
}

// The row of a key in a table (an array or a vector of rows), or nullptr.
template <std::ranges::contiguous_range Rows, class Key, class Projection>
const std::ranges::range_value_t<Rows>* FindRow(const Rows& rows, const Key& key, Projection projection)
{
    const auto found = std::ranges::find(rows, key, projection);
    return found == std::ranges::end(rows) ? nullptr : &*found;
}

// The row of a key that the table must hold; `what` names the key in the refusal.
template <std::ranges::contiguous_range Rows, class Key, class Projection>
const std::ranges::range_value_t<Rows>& GetRow(const Rows& rows, const Key& key, Projection projection, std::string_view what)
{
    if (const auto* row = FindRow(rows, key, projection))
        return *row;
    FailModelTable(what);
}

// The type row of a table's row under its code: made by its own maker, or where `lendsTo` gives the driver that takes the row's
// capabilities (a template), made by that, with the row's maker as the template.
inline TTypeRow TypeRowOf(PeriphType type, DeviceMaker own, DeviceMaker lendsTo, CatalogueEntry catalogue)
{
    if (lendsTo)
        return {type, std::move(lendsTo), std::move(own), catalogue};
    return {type, std::move(own), {}, catalogue};
}

// How a row of a flat table enters the factory's type rows: by default listed under its own code and made by its maker.
struct TRowEntry
{
    CatalogueEntry catalogue = CatalogueEntry::Listed;
    PeriphType lendsTo = 0; // a template: the row of this code makes the device, with this row's capabilities
    PeriphType alias = 0;   // an older code of the same model, hidden, right after the row
};

// A flat table that is read by type code, with the maker of each of its rows, and where the family has one, how each row
// enters the type rows; `what` names a code in the refusal of one that the table does not hold ("a Basler type code"). It
// lasts as long as the table, so as long as the program.
template <class Row>
class TRowsByType
{
public:
    using RowMaker = DeviceMaker (*)(const Row&);
    using RowEntry = TRowEntry (*)(const Row&);

    template <std::size_t N>
    constexpr TRowsByType(const Row (&rows)[N], RowMaker makeRow, std::string_view what, RowEntry entryOf = nullptr)
        : m_rows(rows), m_makeRow(makeRow), m_what(what), m_entryOf(entryOf)
    {
    }

    const Row& Get(PeriphType type) const { return GetRow(m_rows, type, kRowType, m_what); }
    DeviceMaker Maker(PeriphType type) const { return m_makeRow(Get(type)); }

    // Every row under its type code as its entry says, its alias after it, in the table's order.
    std::vector<TTypeRow> Types() const
    {
        std::vector<TTypeRow> types;
        types.reserve(m_rows.size());
        for (const Row& row : m_rows)
        {
            const TRowEntry entry = m_entryOf ? m_entryOf(row) : TRowEntry{};
            types.push_back(
                TypeRowOf(kRowType(row), m_makeRow(row), entry.lendsTo ? Maker(entry.lendsTo) : DeviceMaker{}, entry.catalogue));
            if (entry.alias)
                types.push_back({entry.alias, m_makeRow(row), {}, CatalogueEntry::Hidden});
        }
        return types;
    }

    // What the family gives the factory: these type rows, then `otherTypes` in their order, and the family's model rules.
    TDriverRows List(std::vector<TModelRule> rules = {}, std::vector<TTypeRow> otherTypes = {}) const
    {
        TDriverRows rows{.types = Types(), .rules = std::move(rules)};
        rows.types.insert(rows.types.end(), std::make_move_iterator(otherTypes.begin()),
                          std::make_move_iterator(otherTypes.end()));
        return rows;
    }

private:
    std::span<const Row> m_rows;
    RowMaker m_makeRow;
    std::string_view m_what;
    RowEntry m_entryOf;
};

// How a row of a derived table enters the factory's type rows: by default listed under its own code and made by its maker. A
// row that the models only derive from (the vendor's, a generation's) is not a type row.
struct TDerivedEntry
{
    bool typeRow = true;
    CatalogueEntry catalogue = CatalogueEntry::Listed;
    // A template: the generic driver that this maker gives makes the device, with this row's capabilities.
    DeviceMaker lendsTo = {};
};

// How a derived table knows its rows: by the `className` of their extra, where each row is a class of the family's, or by
// their type code, where the family's rows are models of one class.
struct RowsByClassName
{
    using Key = std::string_view;
    static constexpr auto kKeyOf = [](const auto& row) { return row.extra.className; };
    static void Name(auto& row, Key key) { row.extra.className = key; }
    static std::string Describe(Key key) { return "the row \"" + std::string(key) + "\""; }
};

struct RowsByType
{
    using Key = PeriphType;
    static constexpr auto kKeyOf = kRowType;
    static void Name(auto& row, Key key) { row.model.type = key; }
    static std::string Describe(Key key); // "the type code 0x..."
};

// A table of rows that build on each other, found by their key.
template <class Row, class Keys = RowsByClassName>
class TDerivedRows
{
public:
    using Key = typename Keys::Key;
    using RowMaker = DeviceMaker (*)(const Row&);
    using RowEntry = TDerivedEntry (*)(const Row&);

    const std::vector<Row>& GetRows() const { return m_rows; }
    const Row* Find(Key key) const { return FindRow(m_rows, key, Keys::kKeyOf); }
    const Row& Get(Key key) const { return GetRow(m_rows, key, Keys::kKeyOf, Keys::Describe(key)); }

    // What the family gives the factory: `firstTypes` in their order, then each row that is a type row, under its code as its
    // entry says, in the table's order, and the family's model rules. The makers refer to the rows, so the table must last as
    // long as the program.
    TDriverRows List(RowMaker makeRow, RowEntry entryOf, std::vector<TModelRule> rules,
                     std::vector<TTypeRow> firstTypes = {}) const
    {
        TDriverRows rows{.types = std::move(firstTypes), .rules = std::move(rules)};
        for (const Row& row : m_rows)
        {
            TDerivedEntry entry = entryOf(row);
            if (entry.typeRow)
                rows.types.push_back(TypeRowOf(kRowType(row), makeRow(row), std::move(entry.lendsTo), entry.catalogue));
        }
        return rows;
    }

protected:
    // `newModel` is the family's rule for each model that names its own type code and name: what its row takes from that
    // before the changes that the row lists.
    explicit TDerivedRows(RowChange<Row> newModel = {}) : m_newModel(std::move(newModel)) {}

    // A copy of the parent's row under its own key, not yet in the table.
    Row CopyOf(Key parent, Key key) const
    {
        Row row = Get(parent);
        Keys::Name(row, key);
        return row;
    }

    // A copy of the parent's row under its own key, with the row's changes, at the end of the table.
    void Add(Key parent, Key key, const RowChange<Row>& change)
    {
        Row row = CopyOf(parent, key);
        change(row);
        m_rows.push_back(std::move(row));
    }

    // The same for a model with a type code and a name of its own, which takes the family's rule for a new model first.
    void Add(Key parent, Key key, PeriphType type, std::string name, const RowChange<Row>& change)
    {
        Row row = CopyOf(parent, key);
        row.model.type = type;
        row.model.name = std::move(name);
        if (m_newModel)
            m_newModel(row);
        change(row);
        m_rows.push_back(std::move(row));
    }

    std::vector<Row> m_rows;

private:
    RowChange<Row> m_newModel;
};
