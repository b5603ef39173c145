// An owning list of objects that have a GUID and save themselves: one branch for the list, and in it one for each item.
// Like CQVList, it takes no lock by itself. Its owner keeps it to one thread at a time, or guards it with a lock of its own.
#pragma once

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVList.h"
#include "System/QVObject.h"

struct ConfigListNames
{
    std::string_view listBranch;
    std::string_view itemBranch;
    std::string_view listElement;
    std::string_view itemElement;
};

template <class T>
class ConfigList : public CQVList<T>, public SettingsForms<ConfigList<T>>
{
public:
    T* AddNew() { return this->Add(std::make_unique<T>()); }

    T* FindByGUID(CQVGUID guid) const
    {
        return this->FindIf([guid](const T& item) { return item.GetGUID() == guid; });
    }

    // The cursor stands on the parent of the list's branch or element.
    void Exchange(SettingsArchive& archive)
    {
        if (archive.IsLoading())
            this->DeleteAll();
        archive.Section(
            {m_names.listBranch, m_names.listElement},
            [&] {
                ExchangeOwnKeys(archive);
                archive.Each({m_names.itemBranch, m_names.itemElement}, *this, [&] { return AddNew(); });
            },
            SettingsArchive::Placement::Replace);
    }

    virtual ~ConfigList() = default;

protected:
    explicit ConfigList(const ConfigListNames& names) : m_names(names) {}

    // For a list with settings of its own, which come before its items.
    virtual void ExchangeOwnKeys(SettingsArchive& /*archive*/) {}

private:
    ConfigListNames m_names;
};
