// The base of the pages of one analysis filter that watches a camera: its name, its camera, and a live preview of that camera
// while the page is shown. The filter runs in preview mode from SetObject to Leave, and a family below draws what it publishes.
// GUI thread only; the filter's thread fills its preview output, which the page reads with its own cursor.
#pragma once

#include "Bubble/Filters/QVVideoPlayer.h"
#include "Pages/Analytics/AnalyticsModules.h"
#include "Pages/LivePage.h"
#include "Pages/ObjectChoice.h"
#include "Toolkit/Form.h"
#include "Video/QVBitmap.h"

#include <optional>

class CQVBubbleFilterAnalyseBasic;
class CQVFluxBasic;
class CQVJpegControl;

class AnalyticsPage : public LivePage
{
public:
    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;
    void Leave() override;

protected:
    // `connector` adds the line that tells that the engine is not reached.
    AnalyticsPage(const TAnalyticsModules& modules, std::string_view title, bool connector);

    Form& GetFields() { return *m_fields; } // for the page's own settings, between the camera and the preview
    CQVBubbleFilterAnalyseBasic* GetFilter() const { return m_filter; }
    template <class T>
    T& GetFilterAs() const
    {
        return dynamic_cast<T&>(*m_filter);
    }
    bool IsLoading() const { return m_loading; }

    virtual void LoadFields() {}
    virtual void StoreFields() {} // after the name and the stream, once the name is accepted

    // The picture before it is shown, and each record of the filter's preview output, true when what is drawn changes. The last
    // picture is drawn again on such a record, and whenever HasChanged says so.
    virtual void DrawOver(CQVBitmap& /*picture*/) {}
    virtual bool TakeRecord(const CQVBubble& /*record*/) { return false; }
    virtual bool HasChanged() { return false; }
    virtual void OnPreviewStarted() {}

    void StartPreview();
    void RestartPreview();            // after a setting that changes what the filter analyses
    CQVFluxBasic* FindStream() const; // the filter's, or null
    CQVJpegControl& GetPreview() const { return *m_preview; }

private:
    void OnTimer() override;
    void OnCameraChanged();
    void ShowPicture();

    TAnalyticsModules m_modules;
    CQVBubbleFilterAnalyseBasic* m_filter = nullptr; // from SetObject to Delete
    CQVFluxBasic* m_previewed = nullptr;             // the stream whose device runs
    bool m_previewing = false;
    bool m_loading = false;

    CQVEdit* m_name = nullptr;
    CQVComboBox* m_cameraList = nullptr;
    std::optional<ObjectChoice> m_camera;
    std::optional<Form> m_fields;
    CQVJpegControl* m_preview = nullptr;
    CQVVideoPlayer m_player;
    CQVBitmap m_picture; // as the camera gave it
    CQVRingCursor m_recordCursor;
};
