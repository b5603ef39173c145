// The page of a device's PTZ manager: what drives the camera, where its presets are kept, how long an operator keeps control,
// and where it starts. Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVPeriphBasic;
class QButtonGroup;

class CQVPropPagePeriphPTZ final : public CQVMyPropertyPage
{
public:
    CQVPropPagePeriphPTZ();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;

private:
    void FillMode();
    void FillPresets();
    void FillDelay();
    void OnModeChanged();

    CQVPeriphBasic* m_device = nullptr;

    QButtonGroup* m_modes; // the ids are values of PTZMode
    QButtonGroup* m_storage;
    QWidget* m_storageGroup;
    CQVEdit* m_delay;
    CQVComboBox* m_delayUnit;
    QCheckBox* m_keepPositions;
    CQVComboBox* m_startPosition;
};
