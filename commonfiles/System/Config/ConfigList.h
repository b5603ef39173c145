// An owning list of objects that have a GUID and save themselves: one branch for the list, and in it one for each item.
// Like CQVList, it takes no lock by itself.
#pragma once

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Containers/QVList.h"

struct ConfigListNames
{
    std::string_view listBranch;
    std::string_view itemBranch;
    std::string_view listElement;
    std::string_view itemElement;
};

template <class T>
class ConfigList : public CQVList<T>
{
public:
    T* AddNew() { return this->Add(std::make_unique<T>()); }

    T* FindByGUID(CQVGUID guid) const
    {
        return this->FindIf([guid](const T& item) { return item.GetGUID() == guid; });
    }

    // The cursor stands on the parent of the list's branch or element.
    void SaveTVX(CQVTVX& tree) const
    {
        const auto list = tree.ReplaceBranch(m_names.listBranch);
        SaveOwnKeys(tree);
        for (const auto& item : *this)
        {
            const auto branch = tree.WriteBranch(m_names.itemBranch);
            item->SaveTVX(tree);
        }
    }

    void LoadTVX(CQVTVX& tree)
    {
        this->DeleteAll();
        if (const auto list = tree.ReadBranch(m_names.listBranch))
        {
            LoadOwnKeys(tree);
            tree.ForEachBranch(m_names.itemBranch, [&] { AddNew()->LoadTVX(tree); });
        }
    }

    void SaveXML(CQVConfigFile& file) const
    {
        const auto list = file.WriteNode(m_names.listElement);
        for (const auto& item : *this)
        {
            const auto node = file.WriteNode(m_names.itemElement);
            item->SaveXML(file);
        }
    }

    virtual ~ConfigList() = default;

protected:
    explicit ConfigList(const ConfigListNames& names) : m_names(names) {}

    // For a list with settings of its own, which come before its items.
    virtual void SaveOwnKeys(CQVTVX& /*tree*/) const {}
    virtual void LoadOwnKeys(CQVTVX& /*tree*/) {}

private:
    ConfigListNames m_names;
};
