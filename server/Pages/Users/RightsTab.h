// A tab of the user page: the site's objects of one kind, and an account's rights on each. It edits the page's working copy of
// the account, never the live one. GUI thread only.
#pragma once

#include "Site/QVUserRights.h"
#include "Toolkit/Form.h"
#include "Toolkit/QVDialog.h"

class RightsTab final : public CQVPropertyPage
{
public:
    struct TColumn
    {
        Right right;
        std::string_view name; // of its check box
        std::string_view title;
        std::string_view caption;
    };

    struct TTarget
    {
        CQVGUID guid;
        std::string name;
        bool steerable = false;
    };

    RightsTab(CQVUserRights& account, std::string_view title, std::string_view nameTitle, std::span<const TColumn> columns);

    // The selected object stays so, if it is still among them.
    void SetTargets(std::vector<TTarget> targets);

private:
    struct TCheck
    {
        Right right;
        QCheckBox* box;
    };

    void FillList();
    void ShowRights();
    const TTarget* GetSelected() const;
    void OnRightClicked(Right right, bool granted);
    void OnApplyToAll();
    void OnColumnClick(int column);

    CQVUserRights& m_account;
    CQVListView* m_list;
    std::vector<TCheck> m_checks; // in the order of the columns
    QPushButton* m_applyToAll;
    std::vector<TTarget> m_targets; // in the order of the rows
    CQVGUID m_selected;
    bool m_descending = false;
};
