// What the guard tour page and the virtual cameras page share: the camera's presets beside the steps of the PTZ manager's
// current tour, the arrows that add, remove and move steps, the times of the selected step, and a simulation that runs the
// camera while the page is shown. Steps change at once; the times when the page applies. GUI thread only; while the
// simulation runs, the step controls are disabled, so the manager's thread walks steps that nothing edits.
#pragma once

#include "Bubble/Filters/QVVideoPlayer.h"
#include "Pages/LivePage.h"
#include "System/QVGUID.h"
#include "Toolkit/Form.h"
#include "Video/QVBitmap.h"

#include <array>

class CQVJpegControl;
class CQVPeriphBasic;
class CQVPTZBasic;
class CQVPTZPosition;
class CQVPTZRondeVCam;
class CQVPTZVideoPosition;
class QLabel;
class QListWidget;

class StepListPage : public LivePage
{
public:
    void Leave() override;

protected:
    StepListPage(TPageFlags flags, std::string_view title);

    Form& GetHeader() { return *m_header; }     // above the lists
    Form& GetStepFields() { return *m_fields; } // below the times
    CQVPeriphBasic* GetDevice() const { return m_device; }
    CQVPTZBasic& GetManager() const;
    CQVPTZVideoPosition* GetSelectedStep() const;
    bool IsSimulating() const { return m_simulating; }

    void Bind(const CQVTreeObject& node); // takes the device, and forgets a step or preset of another camera
    void FillLists();                     // presets and steps, with their selections where they still are
    void ShowStep();

    // The times of the selected step, or the first refusal, shown. `refused` is true then.
    struct TTimes
    {
        uint32_t travelMs = 0;
        uint32_t viewMs = 0;
    };
    std::optional<TTimes> ReadTimes(bool& refused);
    void ApplyFromField(); // for a field that the operator leaves: once, on the step that was shown

    virtual void ShowStepFields(const CQVPTZVideoPosition* step) { static_cast<void>(step); }
    virtual void OnStepsChanged() { FillLists(); }
    virtual void StartTour() {}
    virtual DistributorPtr GetSimulationSource() const = 0;
    virtual std::vector<QWidget*> GetLockedControls() const { return {}; } // disabled by the simulation too

private:
    void OnTimer() override;
    void hideEvent(QHideEvent* event) override;
    void OnPresetChosen();
    void OnStepChosen();
    void OnAddStep();
    void OnRemoveStep();
    void OnMoveStep(int offset);
    void OnStart();
    void OnStop();
    void EnableStepControls(bool enabled);

    CQVPeriphBasic* m_device = nullptr;
    CQVGUID m_selectedPreset;
    int m_selectedStep = -1; // steps have no identity of their own, so their place in the tour stands for them
    bool m_simulating = false;
    bool m_applying = false;

    std::optional<Form> m_header;
    std::optional<Form> m_fields;
    QListWidget* m_presets;
    QListWidget* m_steps;
    QLabel* m_passedOver;             // shown while a step's preset has no known position
    std::array<QWidget*, 4> m_arrows; // add, remove, up, down
    CQVEdit* m_travel;
    CQVComboBox* m_travelUnit;
    CQVEdit* m_view;
    CQVComboBox* m_viewUnit;
    CQVButtonIcon* m_start;
    CQVButtonIcon* m_stop;
    CQVJpegControl* m_preview;
    CQVVideoPlayer m_player;
    CQVBitmap m_image;
};
