/*
 * Edits the settings of all selected streams together in one property grid. Fill offers the values
 * that all their devices share and shows a value as chosen only when the devices agree on it;
 * Store writes just the items the user changed to each device. A new selection first stores the
 * grid for the old one and then fills it again. The selection is kept as GUIDs, since storing can
 * replace the stream objects, and m_lines holds the GUID of each row of the list.
 */
#include "Pages/Video/QVPropPageListVideo.h"

#include "App/QVMyApp.h"
#include "Pages/Video/VideoStreams.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Toolkit/Form.h"

#include <QListWidget>

namespace
{

// An empty selection gives false, where all_of alone would give true. With nothing selected, no
// value is therefore offered.
template <class Test>
bool HoldsForAll(const std::vector<CQVVideoBasic*>& streams, Test test)
{
    return !streams.empty() &&
           std::ranges::all_of(streams, [&](const CQVVideoBasic* video) { return test(*video->GetPeriph()); });
}

// In the first device's order.
template <class GetList>
TCapabilityList Intersect(const std::vector<CQVVideoBasic*>& streams, GetList getList)
{
    TCapabilityList common;
    if (streams.empty())
        return common;
    // For example, 25, 15, 10 on the first device and 10, 25 on the second give 25, 10.
    for (const int32_t value : getList(*streams.front()->GetPeriph()).GetValues())
    {
        if (HoldsForAll(streams, [&](const CQVPeriphBasic& device) { return CapabilityListContains(value, getList(device)); }))
            common.Add(value);
    }
    return common;
}

// A setting on which the devices differ has no selected option, so it is left as it is on each
// device until the user picks one. The index test also protects the lookup of the item's value in
// StoreDevice.
bool WasChosen(const CQVComboBoxProperty& item)
{
    return item.IsModified() && item.GetSelectedIndex() >= 0;
}

} // namespace

CQVPropPageListVideo::CQVPropPageListVideo(const TVideoList& videos, CQVListPeriphBasic& devices)
    : CQVMyPropertyPage(kSettingsPage), m_videos(videos), m_devices(devices)
{
    Form group = Form(this).AddGroup("Vidéos");
    Form top = group.AddRow();
    m_list = top.Add<QListWidget>("streams", {});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Form arrows = top.AddColumn();
    arrows.AddIconButton("moveUp", "up", {}, [this] { MoveDevice(-1); });
    arrows.AddIconButton("moveDown", "down", {}, [this] { MoveDevice(1); });
    m_grid = group.Add<CQVPropertyGrid>("grid", {});
    m_grid->SetLeftColumnWidth(180);
    m_grid->setMinimumHeight(320);

    // Storing may fill the list again, which must not happen inside its signal.
    connect(
        m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelChangeList(); }, Qt::QueuedConnection);
}

void CQVPropPageListVideo::SetObject(const CQVTreeObject& /*node*/)
{
    // Clearing and filling the list would otherwise report selection changes, and OnSelChangeList
    // would take them for the user's.
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    m_lines.clear();
    for (const CQVVideoBasic* video : m_videos)
    {
        // Two cameras at one address are told apart by their ports and paths, as in the tree.
        m_list->addItem(ToQString(video->GetName() + " (" + video->GetPeriph()->GetPlace() + ")"));
        // Pushed together with the list item, so that m_lines[row] always belongs to that row.
        m_lines.push_back(video->GetGUID());
    }
    ShowSelection();
}

CQVPropPageListVideo::Streams CQVPropPageListVideo::GetSelection() const
{
    Streams streams;
    for (const CQVGUID guid : m_selection)
    {
        // A GUID whose stream no longer exists is passed over.
        if (CQVVideoBasic* video = FindVideo(m_videos, guid))
            streams.push_back(video);
    }
    return streams;
}

void CQVPropPageListVideo::ShowSelection()
{
    const QSignalBlocker quiet(m_list);
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setSelected(std::ranges::count(m_selection, m_lines[row]) != 0);
    Fill();
}

void CQVPropPageListVideo::Fill()
{
    const Streams streams = GetSelection();
    // An open editor is ended before its item goes. m_settings is emptied as well, because it
    // points to items of the grid.
    m_grid->EndEdit();
    m_grid->clear();
    m_settings.clear();

    m_name = m_grid->Add<CQVEditProperty>(Translate("Nom"), streams.size() == 1 ? streams.front()->GetName() : "", true);
    // A name belongs to one stream, so it can be edited only when exactly one is selected.
    m_name->Enable(streams.size() == 1);
    // The rotation is read and written in the settings of index 0 only.
    AddSetting({m_grid->Add<CQVComboBoxProperty>(Translate("Rotation")), 0, &TVideoSettings::rotation}, streams,
               Intersect(streams, GetAdjustableRotations), GetRotationLabel);
    AddStreamGroup(0, streams);

    // The box can be used when all devices offer two streams, and is ticked when all of them use
    // the second. A mixed selection shows it unticked, and StoreDevice changes nothing unless the
    // user touches it.
    const bool canUse = HoldsForAll(streams, [](const auto& device) { return device.GetDescriptor().video.streamCount >= 2; });
    const bool allUse = HoldsForAll(streams, std::mem_fn(&CQVPeriphBasic::UsesSecondStream));
    m_useSecond = m_grid->Add<CQVCheckBoxProperty>(Translate("Utiliser un flux 2"), canUse && allUse);
    m_useSecond->Enable(canUse);
    const bool allHave = std::ranges::all_of(streams, [](const CQVVideoBasic* video) { return FindSecondStream(*video); });
    // One selected stream without a second is enough to leave this group without choices: it gets
    // an empty selection, for which nothing is offered.
    AddStreamGroup(1, allHave ? streams : Streams{});
}

void CQVPropPageListVideo::AddStreamGroup(int index, const Streams& streams)
{
    auto* group = m_grid->Add<CQVGroupProperty>(Translate(index == 0 ? "Flux 1" : "Flux 2"));
    CQVComboBoxProperty* codecs = m_codecs[index] = group->Add<CQVComboBoxProperty>(Translate("Codec"));
    for (const std::string_view codec : kVideoCodecs)
    {
        if (!HoldsForAll(streams, [&](const auto& device) { return device.GetDescriptor().HasVideoCodec(index, codec); }))
            continue;
        codecs->AddOption(codec);
        // Two cameras set to different codecs that both support get both options and no chosen
        // value.
        if (HoldsForAll(streams, [&](const auto& device) { return device.GetVideoSettings(index).codec == codec; }))
            codecs->SetValue(codec);
    }
    codecs->Enable(codecs->GetOptionCount() > 0);

    // The pointer to member picks which list of the capabilities is compared across the devices.
    const auto common = [&](TCapabilityList TVideoCodecCaps::*list) {
        return Intersect(streams, [&](const CQVPeriphBasic& device) { return GetAdjustableCaps(device, index).*list; });
    };
    const auto item = [&](std::string_view name, int32_t TVideoSettings::*field) {
        return TSettingItem{group->Add<CQVComboBoxProperty>(Translate(name)), index, field};
    };
    // Sorted here because the intersection keeps the order of whichever device comes first.
    TCapabilityList resolutions = common(&TVideoCodecCaps::resolutions);
    SortResolutions(resolutions);
    AddSetting(item("Résolution", &TVideoSettings::resolution), streams, resolutions, DescribeResolution);
    AddSetting(item("Compression", &TVideoSettings::quality), streams, common(&TVideoCodecCaps::qualities), GetQualityLabel);
    AddSetting(item("FPS", &TVideoSettings::frameRate), streams, common(&TVideoCodecCaps::frameRates), GetFrameRateLabel);
}

// Offers the choices and selects the one that all devices have. Cameras at 25 and 15 frames per
// second that both allow either rate show both options with none selected. The item is then
// registered in m_settings, from which StoreDevice writes it.
void CQVPropPageListVideo::AddSetting(const TSettingItem& setting, const Streams& streams, const TCapabilityList& choices,
                                      std::string (*describe)(int32_t))
{
    for (const int32_t value : choices.GetValues())
    {
        setting.item->AddOption(describe(value), value);
        if (HoldsForAll(streams,
                        [&](const auto& device) { return device.GetVideoSettings(setting.index).*setting.field == value; }))
            setting.item->SetValue(describe(value));
    }
    setting.item->Enable(setting.item->GetOptionCount() > 0);
    m_settings.push_back(setting);
}

bool CQVPropPageListVideo::Store()
{
    m_grid->EndEdit();
    const Streams streams = GetSelection();
    // The name is compared and set before any device is stored, while the stream pointers are
    // still valid.
    bool treeChanged = streams.size() == 1 && m_name->IsModified() && m_name->GetValue() != streams.front()->GetName();
    if (treeChanged)
        streams.front()->SetName(m_name->GetValue());

    // A change of codec ends every stream object of the device, selected or not.
    std::vector<CQVPeriphBasic*> devices;
    // A device whose two streams are both selected appears twice and is given the same values
    // twice.
    std::ranges::transform(streams, std::back_inserter(devices), &CQVVideoBasic::GetPeriph);
    // |= does not stop at the first true, so every device is stored.
    for (CQVPeriphBasic* device : devices)
        treeChanged |= StoreDevice(*device);

    GetApplication().RefreshAll();
    if (treeChanged)
        GetHost().RebuildTree();
    // Filling again makes new, unmodified items that show what the devices hold now.
    Fill();
    return true;
}

bool CQVPropPageListVideo::StoreDevice(CQVPeriphBasic& device) const
{
    if (m_useSecond->IsModified())
        device.SetUseSecondStream(m_useSecond->IsChecked());
    bool replaced = false;
    // The codecs are set before the numbers, so a number chosen in the grid is written last.
    for (const int index : {0, 1})
    {
        if (WasChosen(*m_codecs[index]))
            replaced |= device.SetStreamCodec(index, m_codecs[index]->GetValue());
    }
    for (const auto& [item, index, field] : m_settings)
    {
        if (!WasChosen(*item))
            continue;
        const auto value = static_cast<int32_t>(item->GetItemData(item->GetSelectedIndex()));
        // The resolution has a setter of its own; the other numbers are written straight through
        // the pointer to member.
        if (field == &TVideoSettings::resolution)
            device.GetVideoSettings(index).SetResolution(value);
        else
            device.GetVideoSettings(index).*field = value;
    }
    device.SetProfileIndex(CQVPeriphBasic::kCustomProfile);
    return replaced;
}

void CQVPropPageListVideo::OnSelChangeList()
{
    // The chosen rows are collected first, because ApplyNow() may fill the list again and show the
    // old selection.
    std::vector<CQVGUID> chosen;
    for (int row = 0; row < m_list->count(); ++row)
    {
        if (m_list->item(row)->isSelected())
            chosen.push_back(m_lines[row]);
    }
    // The call arrives through the event queue, so by now the page may be hidden or the selection
    // may be the known one again.
    if (!isVisible() || chosen == m_selection)
        return;
    // Store works on m_selection, so the old selection must still be in place here.
    ApplyNow();
    m_selection = std::move(chosen);
    ShowSelection();
}

// A channel moves with its video server.
void CQVPropPageListVideo::MoveDevice(int step)
{
    // Finds the topmost selected row; only that one moves. Moving row 0 up gives -1 and ends here,
    // as does moving the last row down.
    const auto first = std::ranges::find_first_of(m_lines, m_selection);
    const ptrdiff_t row = first - m_lines.begin();
    if (first == m_lines.end() || row + step < 0 || row + step >= std::ssize(m_lines))
        return;

    const auto locate = [&](ptrdiff_t line) {
        const CQVPeriphBasic* device = FindVideo(m_videos, m_lines[line])->GetPeriph();
        return m_devices.FindNode(device->IsChannel() ? device->GetParent() : device);
    };
    // Neighbouring rows can lead to the same node, such as two streams of one device or two
    // channels of one server. There is nothing to swap then.
    if (locate(row) != locate(row + step))
        m_devices.Swap(locate(row), locate(row + step));
    GetHost().RebuildTree();
}
