#include "Pages/Devices/QVPropPagePeriphPTZ.h"

#include "Pages/DurationField.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"

#include <QButtonGroup>

namespace
{

constexpr int kNoPreset = -1;

enum Storage
{
    kNowhere,
    kOnServer,
    kOnCamera
};

// An id that no button has clears them all.
void CheckOnly(QButtonGroup& group, int id)
{
    group.setExclusive(false);
    for (QAbstractButton* button : group.buttons())
        button->setChecked(group.id(button) == id);
    group.setExclusive(true);
}

} // namespace

CQVPropPagePeriphPTZ::CQVPropPagePeriphPTZ()
    : CQVMyPropertyPage(kSettingsPage), m_modes(MakeChild<QButtonGroup>(this)), m_storage(MakeChild<QButtonGroup>(this))
{
    const TAction onMode = [this] { OnModeChanged(); };
    Form form(this);
    Form modes = form.AddGroup("Mode de pilotage");
    m_modes->addButton(modes.AddRadio("manual", "Manuel", onMode), static_cast<int>(PTZMode::Manual));
    m_modes->addButton(modes.AddRadio("tour", "Ronde", onMode), static_cast<int>(PTZMode::GuardTour));

    Form storage = form.AddGroup("Enregistrement des prépositions");
    m_storageGroup = storage.GetWidget();
    m_storage->addButton(storage.AddRadio("onServer", "Sur le serveur"), kOnServer);
    m_storage->addButton(storage.AddRadio("onCamera", "Sur la caméra"), kOnCamera);

    Form takeOver = form.AddGroup("Prise en main");
    Form delay = takeOver.AddRow("Temporisation de retour en mode automatique :");
    m_delay = delay.AddNumber("delay");
    m_delayUnit = delay.AddNameCombo("delayUnit", {});
    FillDurationUnits(*m_delayUnit);
    m_keepPositions = takeOver.AddCheck("keepPositions", "Mémoriser les dernières positions");

    m_startPosition = form.AddGroup("Position de démarrage").AddNameCombo("startPosition", {});
}

void CQVPropPagePeriphPTZ::SetObject(const CQVTreeObject& node)
{
    m_device = FindObject<CQVPeriphBasic>(node);
    Fill();
}

void CQVPropPagePeriphPTZ::Fill()
{
    FillMode();
    FillPresets();
    FillDelay();
}

// The modes of virtual cameras and of views have no button. They stay until the operator picks another.
void CQVPropPagePeriphPTZ::FillMode()
{
    const CQVPTZBasic& manager = *m_device->GetPTZ();
    CheckOnly(*m_modes, static_cast<int>(manager.GetMode()));
    m_delay->setEnabled(manager.GetMode() != PTZMode::Manual);
    m_delayUnit->setEnabled(m_delay->isEnabled());
    m_keepPositions->setEnabled(manager.GetMode() == PTZMode::VirtualCameras);
    m_keepPositions->setChecked(manager.GetMode() == PTZMode::VirtualCameras && manager.GetSaveVCamPos());
}

void CQVPropPagePeriphPTZ::FillPresets()
{
    const auto* onvif = dynamic_cast<const CQVPeriphONVIF*>(m_device);
    const TPTZCaps& caps = m_device->GetDescriptor().ptz;
    m_storageGroup->setEnabled(onvif);
    if (onvif)
        CheckOnly(*m_storage, onvif->GetUsePreposition() ? kOnCamera : kOnServer);
    else
        CheckOnly(*m_storage, caps.absolute ? kOnServer : caps.preposition ? kOnCamera : kNowhere);

    CQVPTZBasic& manager = *m_device->GetPTZ();
    m_startPosition->clear();
    m_startPosition->AddItem("----------", kNoPreset);
    int index = 0;
    int start = kNoPreset;
    for (const auto& preset : manager.GetPositionList())
    {
        if (manager.GetStartMode() && preset->IsDefault() && start == kNoPreset)
            start = index;
        m_startPosition->AddItem(preset->GetName(), index++);
    }
    m_startPosition->SelectValue(start);
}

void CQVPropPagePeriphPTZ::FillDelay()
{
    ShowDuration(*m_delay, *m_delayUnit, m_device->GetPTZ()->GetTimeoutRequest());
}

bool CQVPropPagePeriphPTZ::Store()
{
    CQVPTZBasic& manager = *m_device->GetPTZ();
    if (m_modes->checkedButton())
        manager.SetMode(static_cast<PTZMode>(m_modes->checkedId()));
    if (auto* onvif = dynamic_cast<CQVPeriphONVIF*>(m_device))
        onvif->SetUsePreposition(m_storage->checkedId() == kOnCamera);

    const CQVPTZPosition* start = manager.GetPositionList().GetAt(static_cast<int>(m_startPosition->GetValue(kNoPreset)));
    manager.SetStartMode(start);
    if (start)
        manager.GetPositionList().SetDefault(start, true);

    const auto limit = [](int64_t number) { return std::clamp<int64_t>(number, 0, UINT32_MAX); };
    manager.SetTimeoutRequest(static_cast<uint32_t>(limit(limit(m_delay->GetNumber()) * m_delayUnit->GetValue(1))));
    manager.SetSaveVCamPos(m_keepPositions->isChecked());
    return true;
}

// The nodes below the manager depend on its mode.
void CQVPropPagePeriphPTZ::OnModeChanged()
{
    ApplyNow();
    GetHost().RebuildTree();
}
