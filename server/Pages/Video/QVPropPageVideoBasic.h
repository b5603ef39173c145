// The page of one video stream: its name, profile, rotation, recording switch and reference image, beside a live preview. It owns
// the zoom and PTZ side dialogs. GUI thread only.
#pragma once

#include "Pages/LivePage.h"
#include "Pages/Video/VideoStreams.h"
#include "System/Buffer/QVBuffer.h"
#include "Toolkit/Form.h"

class CQVButtonRef;
class CQVDialPTZ;
class CQVDialZoom;
class CQVVideoBasic;
class CQVVideoManager;
class CQVZoomView;
class QTreeWidgetItem;
class StreamPreview;

// The rows of a stream's settings that the camera chooses by itself, null where the page sets them, and its codec row, which says
// what the camera offers once it is known.
struct TMeasuredRows
{
    QTreeWidgetItem* resolution = nullptr;
    QTreeWidgetItem* quality = nullptr;
    QTreeWidgetItem* frameRate = nullptr;
    QTreeWidgetItem* codec = nullptr; // always shown
};

class CQVPropPageVideoBasic final : public LivePage
{
public:
    CQVPropPageVideoBasic(const TVideoList& videos, CQVVideoManager& manager);
    ~CQVPropPageVideoBasic() override;

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override; // keeps the preview running, or has it start again
    void Leave() override;

protected:
    void OnTimer() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartPreview();
    void FillSettings(int index);
    void ShowPicture();
    void ShowStatus();
    std::string ShownCodecOf(int index) const;
    void CentreCamera(QPoint click);

    void OnProfileChanged();
    void OnReferenceImage();
    void OnAdvanced();

    const TVideoList& m_videos;
    CQVVideoManager& m_manager;
    CQVVideoBasic* m_stream = nullptr;
    std::unique_ptr<StreamPreview> m_preview; // whenever there is a stream, but from a store to the next tick
    CQVBuffer m_referenceImage;
    QSize m_fittedSize;

    CQVDialZoom* m_zoomDialog;
    CQVDialPTZ* m_ptzDialog;
    CQVEdit* m_name;
    CQVComboBox* m_profile;
    CQVComboBox* m_rotation;
    CQVListView* m_settings;
    std::array<TMeasuredRows, 2> m_measuredRows;
    QCheckBox* m_record;
    CQVButtonRef* m_reference;
    CQVZoomView* m_view;
    std::array<QLabel*, 2> m_status;
};
