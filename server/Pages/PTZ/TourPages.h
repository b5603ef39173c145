// The guard tour page and the virtual cameras page (StepListPage.h has what they share). GUI thread only.
#pragma once

#include "Pages/PTZ/StepListPage.h"

class CQVPropPagePTZRonde final : public StepListPage
{
public:
    CQVPropPagePTZRonde();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    void ShowStepFields(const CQVPTZVideoPosition* step) override;
    void StartTour() override;
    DistributorPtr GetSimulationSource() const override;
    std::vector<QWidget*> GetLockedControls() const override { return {m_speed}; }
    [[nodiscard]] bool Validate(std::optional<TTimes>& times);
    void StoreDefault() const;

    CQVPTZRondeVCam* m_tour = nullptr;
    bool m_filling = false;
    CQVEdit* m_name;
    QCheckBox* m_default;
    QCheckBox* m_maskMove;
    CQVEdit* m_speed;
};

// Each step is a camera of its own: adding one adds a stream to the device, and removing it deletes the stream.
class CQVPropPagePTZVCam final : public StepListPage
{
public:
    CQVPropPagePTZVCam();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override; // a refused time is shown, and the page may still be left

private:
    void OnStepsChanged() override;
    DistributorPtr GetSimulationSource() const override;
};
