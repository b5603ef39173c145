#include "Pages/IO/QVPropPageIO.h"

#include "App/QVMyApp.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/Text/Format.h"
#include "Toolkit/Prompts.h"

namespace
{

constexpr std::chrono::milliseconds kRefreshPeriod{200};
constexpr int kIconSize = 22;

enum Column
{
    TypeColumn,
    NameColumn,
    InvertColumn,
    StateColumn
};

// An empty row keeps its room, so that the tabs do not move under the mouse.
template <class Widget>
Widget* AddCell(QGridLayout& grid, int row, Column column, const std::string& name, Qt::Alignment alignment = {})
{
    auto* widget = MakeChild<Widget>();
    widget->setObjectName(ToQString(name + FormatInt32(row)));
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    grid.addWidget(widget, row + 1, column, alignment);
    return widget;
}

} // namespace

CQVPropPageIO::CQVPropPageIO() : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    m_name = form.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });

    auto* grid = MakeChild<QGridLayout>(form.AddGroup("Entrées/Sorties").Add<QWidget>("points", {}));
    grid->setContentsMargins({});
    grid->setColumnStretch(NameColumn, 1);
    for (const auto& [column, title] : {std::pair{TypeColumn, "Type :"}, {NameColumn, "Nom :"}, {InvertColumn, "Inverser"}})
        grid->addWidget(MakeChild<QLabel>(ToQString(title)), 0, column);
    for (int row = 0; row < kRows; ++row)
        AddRow(*grid, row);

    m_tabs = form.Add<QTabBar>("groups", {});
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    SetTranslated(*m_tabs, false);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int group) { OnTabChanged(group); });
    form.AddStretch();
    StartTimer(this, kRefreshPeriod, [this] { OnTimer(); });
}

void CQVPropPageIO::AddRow(QGridLayout& grid, int row)
{
    TRow& controls = m_rows[row];
    controls = {AddCell<CQVComboBox>(grid, row, TypeColumn, "type"), AddCell<CQVEdit>(grid, row, NameColumn, "name"),
                AddCell<QCheckBox>(grid, row, InvertColumn, "invert", Qt::AlignCenter),
                AddCell<CQVIconState>(grid, row, StateColumn, "state", Qt::AlignCenter)};
    controls.type->SetTranslateItems(false);
    controls.type->AddItem("Input", 1);  // not translated
    controls.type->AddItem("Output", 0); // not translated
    controls.state->SetIcons({"bulbOff", "bulbUnknown", "bulbOn", "switchOff", "switchUnknown", "switchOn"}, kIconSize);
    connect(controls.type, &QComboBox::activated, this, [this] { OnTypeChosen(); });
    connect(controls.invert, &QCheckBox::clicked, this, [this] { StoreAndFill(); });
    connect(controls.state, &QAbstractButton::clicked, this, [this, row] { ToggleOutput(row); });
}

void CQVPropPageIO::SetObject(const CQVTreeObject& node)
{
    m_module = FindObject<CQVModuleIOBasic>(node);
    m_group = 0;
    Fill();
}

bool CQVPropPageIO::Store()
{
    if (!m_module)
        return true;
    if (m_name->GetText().empty())
        return Refuse("Le nom ne doit pas être vide !");
    m_module->SetName(m_name->GetText());
    for (int row = 0; row < kRows; ++row)
    {
        if (CQVIOBasic* point = GetPoint(row))
            m_rows[row].Store(*point);
    }
    return true;
}

void CQVPropPageIO::Leave()
{
    if (m_module)
        m_module->GetPeriph()->StopDevice();
    m_module = nullptr;
}

CQVIOBasic* CQVPropPageIO::GetPoint(int row) const
{
    return m_module ? m_module->GetPoint(m_group * kRows + row) : nullptr;
}

void CQVPropPageIO::Fill()
{
    if (!m_module)
        return;
    m_name->SetText(m_module->GetName());

    const QSignalBlocker quiet(m_tabs);
    const int groups = (m_module->GetPointCount() + kRows - 1) / kRows;
    while (m_tabs->count() > groups)
        m_tabs->removeTab(groups);
    for (int group = m_tabs->count(); group < groups; ++group)
        m_tabs->addTab(ToQString(Format("%d-%d", group * kRows + 1, (group + 1) * kRows)));
    m_tabs->setCurrentIndex(m_group);

    for (int row = 0; row < kRows; ++row)
    {
        const CQVIOBasic* point = GetPoint(row);
        m_rows[row].Fill(point);
        if (point)
            m_rows[row].ShowState(*point, m_module->IsConnected());
    }
}

// A refused name leaves the module's own in the tree and in the field.
void CQVPropPageIO::StoreAndFill()
{
    ApplyNow();
    if (m_module)
        GetHost().SetSelectedItemText(m_module->GetName());
    Fill();
}

// The next tick starts the device again, with the new direction.
void CQVPropPageIO::OnTypeChosen()
{
    if (!m_module)
        return;
    m_module->GetPeriph()->StopDevice();
    StoreAndFill();
    GetApplication().RefreshAll();
}

void CQVPropPageIO::OnTabChanged(int group)
{
    if (Store())
    {
        m_group = group;
        Fill();
        return;
    }
    const QSignalBlocker quiet(m_tabs);
    m_tabs->setCurrentIndex(m_group);
}

void CQVPropPageIO::ToggleOutput(int row)
{
    auto* point = dynamic_cast<CQVIOLogic*>(GetPoint(row));
    if (!point || !point->IsOutput())
        return;
    point->ReadIn();
    point->SetValue(point->GetValue() == 0);
    point->WriteOut();
}

void CQVPropPageIO::OnTimer()
{
    if (!m_module || !isVisible())
        return;
    m_module->GetPeriph()->StartDevice();
    const bool connected = m_module->IsConnected();
    for (int row = 0; row < kRows; ++row)
    {
        CQVIOBasic* point = GetPoint(row);
        if (!point)
            break;
        if (connected)
            point->ReadIn();
        m_rows[row].ShowState(*point, connected);
        if (connected && point->IsOutput()) // on an input, this could undo what the driver has just written
            point->WriteOut();
    }
}

void CQVPropPageIO::TRow::Fill(const CQVIOBasic* point) const
{
    const auto* logic = dynamic_cast<const CQVIOLogic*>(point);
    type->setVisible(point != nullptr);
    name->setVisible(point != nullptr);
    invert->setVisible(logic != nullptr);
    state->SetVisible(point != nullptr);
    if (!point)
        return;
    type->setEnabled(point->IsConfigurable());
    type->SelectValue(point->IsInput());
    name->SetText(point->GetName());
    invert->setChecked(logic && logic->IsNormallyClosed());
    state->SetShowText(point->IsAnalog() && point->IsInput());
    state->SetHoverCursor(point->IsInput() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CQVPropPageIO::TRow::Store(CQVIOBasic& point) const
{
    if (auto* configurable = dynamic_cast<CQVIOLogicConfigurable*>(&point))
        configurable->SetUsageInput(type->GetValue(point.IsInput()) != 0);
    point.SetName(name->GetText());
    if (auto* logic = dynamic_cast<CQVIOLogic*>(&point))
        logic->SetNormallyOpen(!invert->isChecked());
}

void CQVPropPageIO::TRow::ShowState(const CQVIOBasic& point, bool connected) const
{
    if (const auto* logic = dynamic_cast<const CQVIOLogic*>(&point))
    {
        const bool input = point.IsInput();
        if (!connected || point.IsUndefined())
            state->SetState(input ? InputUndefined : OutputUndefined);
        else if (logic->GetValue() != 0)
            state->SetState(input ? InputOn : OutputOn);
        else
            state->SetState(input ? InputOff : OutputOff);
        return;
    }
    state->SetState(NoIcon);
    if (const auto* analog = dynamic_cast<const CQVIOAnalogic*>(&point); analog && point.IsInput())
        state->SetText(!connected ? "..." : point.IsUndefined() ? "?" : FormatInt64(analog->GetValue()));
}
