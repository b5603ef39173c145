// Shows one local day of the audit log, newest first, and exports it. The day is read from a timer in short slices, so that a
// long one does not freeze the window. The server must be running. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"

#include <QTimer>
#include <memory>

class CQVEdit;
class CQVListView;
class QDateEdit;

class CQVPropPageLogData final : public CQVMyPropertyPage
{
public:
    CQVPropPageLogData();
    ~CQVPropPageLogData() override;

    void SetObject(const CQVTreeObject& node) override;
    void Leave() override;

private:
    class DayReader;

    std::unique_ptr<DayReader> OpenDay() const; // null when the log cannot be read
    void ShowDate(QDate day);
    void StartLoading();
    void OnTimer();
    void OnApplyFilter();
    bool WriteCsv(const std::string& path) const;

    QDateEdit* m_date;
    CQVEdit* m_filterEdit;
    CQVListView* m_list;
    QTimer m_timer;
    std::string m_filter; // the text last applied
    std::unique_ptr<DayReader> m_reader;
};
