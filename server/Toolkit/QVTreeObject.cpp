/*
 * Keeps a tree of nodes that survives rebuilds, and shows filtered views of it in a tree control.
 * A rebuild resets a root, which sets its children aside as spares, and then asks for each child
 * again, which takes back a fitting spare or makes a new node. To fill a control, the pattern text
 * becomes a small tree of keys, and the roots are walked against it in the order they were added.
 * Each item carries the bare address of its node, and selection and lookup go by that address.
 */
#include "Toolkit/QVTreeObject.h"

#include "System/Text/Text.h"
#include "Toolkit/Widgets.h"

#include <QTreeWidget>

namespace
{

std::string_view GetKindOf(std::string_view key)
{
    // "speaker.sip" gives "speaker". A key without a dot is its own kind, and so is one that
    // begins with a dot.
    return key.starts_with('.') ? key : key.substr(0, key.find('.'));
}

bool Matches(const CQVTreeObject& node, std::string_view pattern)
{
    // A pattern that is its own kind, such as "speaker", accepts "speaker.sip" too, while
    // "speaker.sip" accepts that key alone.
    return GetKindOf(pattern) == pattern ? node.IsKind(pattern) : EqualsNoCase(node.GetKey(), pattern);
}

} // namespace

void CQVTreeObject::Reset()
{
    if (m_kept)
        return;
    m_key.clear();
    m_label.clear();
    m_object = nullptr;
    // Added to the spares already there, so a node that one rebuild does not ask for can still
    // come back in a later one.
    std::ranges::move(m_children, std::back_inserter(m_spares));
    m_children.clear();
}

CQVTreeObject* CQVTreeObject::GetOrCreateChild(std::string_view key, std::string_view label, CQVObject* object)
{
    // The spares still have their old texts and object. The object's address is only compared, not
    // followed.
    const auto spare = std::ranges::find_if(
        m_spares, [&](const auto& node) { return node->m_key == key && (node->m_label == label || node->m_object == object); });
    if (spare == m_spares.end())
        m_children.push_back(std::make_unique<CQVTreeObject>());
    else
    {
        m_children.push_back(std::move(*spare));
        // The move left a null pointer here, which the next search would follow.
        m_spares.erase(spare);
    }

    CQVTreeObject& child = *m_children.back();
    // Reset would return at once on a kept node, so the mark comes off first and goes back on when
    // the node is filled.
    child.m_kept = false;
    child.Reset();
    child.m_key = key;
    child.m_label = label;
    child.m_object = object;
    child.m_parent = this;
    child.m_kept = true;
    return &child;
}

std::string_view CQVTreeObject::GetKind() const
{
    return GetKindOf(m_key);
}

bool CQVTreeObject::IsKind(std::string_view kind) const
{
    return EqualsNoCase(GetKind(), kind);
}

QIcon CQVTreeObjectManager::GetIcon(std::string_view key) const
{
    const auto found = std::ranges::find_if(m_icons, [&](const auto& entry) { return EqualsNoCase(entry.first, key); });
    return found == m_icons.end() ? QIcon() : found->second;
}

void CQVTreeObjectManager::AddRoot(CQVTreeObject& node, bool keep)
{
    m_roots.push_back(&node);
    if (!keep)
        ResetTree(node);
}

void CQVTreeObjectManager::ResetTree(CQVTreeObject& node)
{
    node.Reset();
    for (const auto& child : node.GetChildren())
        ResetTree(*child);
}

CQVTreeObjectManager::TPattern CQVTreeObjectManager::ParsePattern(std::string_view text)
{
    TPattern root;
    // The way from the root to the current level. Only the last entry gains children, and none of
    // those is on the path, so growing its vector moves nothing that the path points to.
    std::vector<TPattern*> path{&root};
    while (!text.empty())
    {
        const std::string_view token = text.substr(0, text.find(';'));
        // The last key may lack its semicolon: for "b" the minimum removes 1 character, not 2.
        text.remove_prefix(std::min(text.size(), token.size() + 1));
        if (!EqualsNoCase(token, "parent"))
            path.push_back(&path.back()->children.emplace_back(TPattern{token, {}}));
        else if (path.size() > 1)
            path.pop_back();
    }
    return root;
}

void CQVTreeObjectManager::FillTree(QTreeWidget& control, std::string_view pattern, const CQVTreeObject* selected) const
{
    control.clear();
    const TPattern view = ParsePattern(pattern);
    for (const TPattern& top : view.children)
        for (CQVTreeObject* root : m_roots)
            InsertMatching(*control.invisibleRootItem(), top, *root);
    if (QTreeWidgetItem* first = control.topLevelItem(0))
        first->setExpanded(true);
    SelectObject(control, selected);
}

void CQVTreeObjectManager::InsertMatching(QTreeWidgetItem& parent, const TPattern& pattern, CQVTreeObject& node) const
{
    if (!Matches(node, pattern.key))
    {
        // The descendants are tried against the same pattern and hang from the same item, as if
        // this node were not there.
        for (const auto& child : node.GetChildren())
            InsertMatching(parent, pattern, *child);
        return;
    }
    auto* item = MakeChild<QTreeWidgetItem>(QStringList(ToQString(node.GetLabel())));
    item->setIcon(0, GetIcon(node.GetKey()));
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(&node));
    parent.addChild(item);
    // Below a node that fits, only the inner keys count, so the items come in the pattern's order
    // first and the tree's second.
    for (const TPattern& inner : pattern.children)
        for (const auto& child : node.GetChildren())
            InsertMatching(*item, inner, *child);
}

bool CQVTreeObjectManager::SelectObject(QTreeWidget& control, const CQVTreeObject* node)
{
    QTreeWidgetItem* item = FindItem(control, node);
    if (!item)
        return false;
    for (QTreeWidgetItem* level = item; level; level = level->parent())
        level->setExpanded(true);
    control.setCurrentItem(item);
    return true;
}

CQVTreeObject* CQVTreeObjectManager::GetNode(const QTreeWidgetItem* item)
{
    return item ? static_cast<CQVTreeObject*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* CQVTreeObjectManager::FindItem(QTreeWidget& control, const CQVTreeObject* node)
{
    for (QTreeWidgetItemIterator item(&control); node && *item; ++item)
        if (GetNode(*item) == node)
            return *item;
    return nullptr;
}
