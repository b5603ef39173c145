// Starts an export of recordings or events, and follows, opens and deletes the exports, including those of remote clients. The
// page holds no job: its rows carry GUIDs, and are matched with the export manager's list twice a second. GUI thread only.
#pragma once

#include "Export/ExportTypes.h"
#include "Pages/QVMyPropertyPage.h"

#include <QTimer>

class CQVBubbleExportManager;
class CQVEdit;
class CQVListView;
class CQVUserRights;
class Form;
class QDateTimeEdit;
class QTabBar;
class QTreeWidgetItem;

class CQVProppageExportation final : public CQVMyPropertyPage
{
public:
    CQVProppageExportation(CQVBubbleExportManager& exports, const CQVUserRights& root);

    void SetObject(const CQVTreeObject& /*node*/) override { Bind(); }
    void Leave() override { m_timer.stop(); }

private:
    void BuildRequestForm(Form form);
    void BuildJobList(Form form);
    void Bind();
    void UpdateButtons();
    void RefreshExports();
    std::vector<TExportStream> GetCheckedStreams() const;

    void OnBrowse();
    void OnStart();
    void OnDelete();
    void OnColumnClick(int column);

    CQVBubbleExportManager& m_exports;
    const CQVUserRights& m_root; // who sees every export, the remote clients' too
    CQVEdit* m_name = nullptr;
    QDateTimeEdit* m_begin = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QTabBar* m_kinds = nullptr;
    CQVListView* m_streams = nullptr;
    CQVEdit* m_folder = nullptr;
    QWidget* m_start = nullptr;
    CQVListView* m_jobs = nullptr;
    QWidget* m_delete = nullptr;

    QTimer m_timer;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
};
