// The page of an I/O module: its name, and the name, direction, polarity and live state of its points, ten at a time.
// The server is stopped meanwhile, so the page runs the device itself until it is left. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

#include <QTabBar>
#include <array>

class CQVIOBasic;
class CQVModuleIOBasic;

class CQVPropPageIO final : public CQVMyPropertyPage
{
public:
    enum Icon
    {
        InputOff,
        InputUndefined,
        InputOn,
        OutputOff,
        OutputUndefined,
        OutputOn,
        NoIcon
    };

    CQVPropPageIO();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    void Leave() override;

private:
    static constexpr int kRows = 10;

    struct TRow
    {
        CQVComboBox* type = nullptr;
        CQVEdit* name = nullptr;
        QCheckBox* invert = nullptr;
        CQVIconState* state = nullptr;

        void Fill(const CQVIOBasic* point) const;
        void Store(CQVIOBasic& point) const;
        void ShowState(const CQVIOBasic& point, bool connected) const;
    };

    void AddRow(QGridLayout& grid, int row);
    CQVIOBasic* GetPoint(int row) const; // null for an empty row
    void StoreAndFill();
    void OnTypeChosen();
    void OnTabChanged(int group);
    void ToggleOutput(int row);
    void OnTimer();

    CQVModuleIOBasic* m_module = nullptr;
    int m_group = 0;
    CQVEdit* m_name;
    QTabBar* m_tabs;
    std::array<TRow, kRows> m_rows;
};
