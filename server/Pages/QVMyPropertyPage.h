// The base of every page of the configuration dialog (docs/configuration-dialog.md). The dialog makes a page when it is first
// needed, owns it, and uses it again for every object of its kind. Pages edit the live model, on the GUI thread.
#pragma once

#include "Toolkit/QVDialog.h"
#include "Toolkit/QVTreeObject.h"

#include <string_view>
#include <tuple>

class CQVMyApp;

// All that a page knows of the dialog.
class IPageHost
{
public:
    // After a change to the set of objects. Both end by leaving the page and showing the selected one again, so the caller must
    // not rely on what it held before.
    virtual void RebuildTree() = 0;
    virtual void RebuildTreeAndSelect(const CQVObject* object) = 0;

    virtual void SetSelectedItemText(std::string_view text) = 0; // after a change of name
    virtual void ExpandSelected() = 0;                           // so that what was added under it is seen

    // Shows a dialog that the page owns at the right of the window, below the earlier ones, until the page is left.
    virtual void ShowSideDialog(QWidget& dialog) = 0;

protected:
    ~IPageHost() = default;
};

// Which operations a page overrides.
struct TPageFlags
{
    bool apply = false;
    bool add = false;
    bool remove = false;
};

inline constexpr TPageFlags kListPage{.add = true};
inline constexpr TPageFlags kSettingsPage{.apply = true};
inline constexpr TPageFlags kObjectPage{.apply = true, .remove = true};

class CQVMyPropertyPage : public CQVPropertyPage
{
public:
    explicit CQVMyPropertyPage(TPageFlags flags = {}) : m_flags(flags) {}

    void SetHost(IPageHost* host) { m_host = host; }

    bool HasApply() const { return m_flags.apply; }
    bool HasAdd() const { return m_flags.add; }
    bool HasDelete() const { return m_flags.remove; }

    // Each time the page comes to the front. An override takes its objects with FindObject and ends with Fill.
    virtual void SetObject(const CQVTreeObject& /*node*/) { Fill(); }

    virtual void Fill() {} // shows the model in the controls
    // Stores the controls in the model, when the page is left and where a control takes effect at once. A refused value shows
    // its message, writes nothing and answers false, and the page stays.
    virtual bool Store() { return false; }

    virtual CQVObject* Add() { return nullptr; }                 // the new object, already in the model; null when cancelled
    virtual bool Delete(CQVObject* /*object*/) { return false; } // the selected node's, after Leave
    virtual void Leave() {}                                      // stops what runs while the page is shown

protected:
    static CQVMyApp& GetApplication();
    // Shows why a value cannot be taken and puts the cursor on the control to mend, when there is one. Answers false, what
    // Store answers for a refused value.
    bool Refuse(std::string_view message, QWidget* focus = nullptr);
    // For a control that takes effect as soon as it changes. A refused value has said why, and the model keeps what it held.
    void ApplyNow() { std::ignore = Store(); }
    IPageHost& GetHost() const { return *m_host; } // from the first SetObject on
    void SetHasDelete(bool remove) { m_flags.remove = remove; }

private:
    TPageFlags m_flags;
    IPageHost* m_host = nullptr;
};

// For a node that has no page of its own.
class CQVPropNoSelect final : public CQVMyPropertyPage
{
};

// The object of that class in the node or else in its nearest ancestor: from a preset's node, the preset, the PTZ manager or the
// device. Null when there is none.
template <class T>
T* FindObject(const CQVTreeObject& node)
{
    for (const CQVTreeObject* level = &node; level; level = level->GetParent())
    {
        if (auto* object = dynamic_cast<T*>(level->GetObject()))
            return object;
    }
    return nullptr;
}
