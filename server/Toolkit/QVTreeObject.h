// The configuration as a tree of nodes, and the views of it that a tree control shows. Nodes are reused from one rebuild to the
// next, so a node lasts as long as the object that it stands for, and is never freed before its root. GUI thread only.
#pragma once

#include "System/QVObject.h"

#include <QIcon>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

class CQVTreeObject
{
public:
    using TNodes = std::vector<std::unique_ptr<CQVTreeObject>>;

    // Forgets the texts and the object, and keeps the children for reuse. Does nothing to a node that GetOrCreateChild filled.
    void Reset();

    // Reuses a former child with that key and either that label or that object; its own children then become spares.
    CQVTreeObject* GetOrCreateChild(std::string_view key, std::string_view label, CQVObject* object = nullptr);

    void SetKey(std::string_view key) { m_key = key; }
    void SetLabel(std::string_view label) { m_label = label; }
    void SetObject(CQVObject* object) { m_object = object; }
    const std::string& GetKey() const { return m_key; }
    const std::string& GetLabel() const { return m_label; }
    CQVObject* GetObject() const { return m_object; } // not owned; in a spare node it may dangle
    CQVTreeObject* GetParent() const { return m_parent; }
    const TNodes& GetChildren() const { return m_children; }

    // "speaker" for the key "speaker.sip".
    std::string_view GetKind() const;
    bool IsKind(std::string_view kind) const;

private:
    bool m_kept = false;
    std::string m_key;
    std::string m_label;
    CQVObject* m_object = nullptr;
    CQVTreeObject* m_parent = nullptr;
    TNodes m_children;
    TNodes m_spares;
};

class CQVTreeObjectManager
{
public:
    void ClearIcons() { m_icons.clear(); }
    void AddIcon(std::string_view key, const QIcon& icon) { m_icons.emplace_back(key, icon); }
    QIcon GetIcon(std::string_view key) const; // null when there is none

    void ClearRoots() { m_roots.clear(); }
    void AddRoot(CQVTreeObject& node, bool keep); // not owned
    static void ResetTree(CQVTreeObject& node);

    // Shows the nodes that fit a pattern such as "listcal;calendar;parent;parent;": each key goes a level down and "parent" goes
    // up. A key without a dot matches a whole kind. Nodes that do not fit give their place to their descendants.
    void FillTree(QTreeWidget& control, std::string_view pattern, const CQVTreeObject* selected) const;

    static bool SelectObject(QTreeWidget& control, const CQVTreeObject* node);
    static CQVTreeObject* GetNode(const QTreeWidgetItem* item); // null for none
    static QTreeWidgetItem* FindItem(QTreeWidget& control, const CQVTreeObject* node);

private:
    struct TPattern
    {
        std::string_view key;
        std::vector<TPattern> children;
    };

    static TPattern ParsePattern(std::string_view text);
    void InsertMatching(QTreeWidgetItem& parent, const TPattern& pattern, CQVTreeObject& node) const;

    std::vector<std::pair<std::string, QIcon>> m_icons;
    std::vector<CQVTreeObject*> m_roots;
};
