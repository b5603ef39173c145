// What a device's lists of stream objects share. The list owns its objects, and stores each in a branch or element of its own;
// the device makes them at a load, since only it knows their class.
//
// Its members change while the device is stopped. A thread other than the one that configures the device holds Lock() to walk it.
#pragma once

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Containers/QVList.h"

class CQVPeriphBasic;

// One branch, or one element, for each object of a sequence of pointers.
void SaveEachTVX(CQVTVX& tree, std::string_view key, const auto& objects)
{
    for (const auto& object : objects)
    {
        const auto branch = tree.WriteBranch(key);
        object->SaveTVX(tree);
    }
}

void SaveEachXML(CQVConfigFile& file, std::string_view key, const auto& objects)
{
    for (const auto& object : objects)
    {
        const auto node = file.WriteNode(key);
        object->SaveXML(file);
    }
}

template <class Flux>
class CQVListFlux : public CQVList<Flux>
{
public:
    Flux* GetHead() const
    {
        const auto lock = this->Lock();
        return this->GetAt(0);
    }

    Flux* FindByGUID(CQVGUID guid) const
    {
        const auto lock = this->Lock();
        return this->FindIf([guid](const Flux& flux) { return flux.GetGUID() == guid; });
    }

    // Destroying an object joins its thread, which may want the lock: these two let go of it first.
    void Clear()
    {
        auto lock = this->Lock();
        const auto objects = this->RemoveAll();
        lock.unlock();
    }

    void Erase(const Flux* flux)
    {
        auto lock = this->Lock();
        const auto object = this->Remove(flux);
        lock.unlock();
    }

    // The cursor stands on the device's own branch or element.
    void SaveTVX(CQVTVX& tree) const
    {
        tree.DeleteBranch(m_treeKey);
        SaveEachTVX(tree, m_treeKey, *this);
    }

    void SaveXML(CQVConfigFile& file) const { SaveEachXML(file, m_xmlKey, *this); }

    // `create` has the device append an object to this list, and answers it. A null answer skips the branch.
    template <std::invocable Create>
    void LoadTVX(CQVTVX& tree, Create create)
    {
        Clear();
        tree.ForEachBranch(m_treeKey, [&] {
            if (Flux* flux = create())
                flux->LoadTVX(tree);
        });
    }

    template <std::invocable Create>
    void LoadXML(CQVConfigFile& file, Create create)
    {
        Clear();
        file.ForEachNode(m_xmlKey, [&] {
            if (Flux* flux = create())
                flux->LoadXML(file);
        });
    }

protected:
    CQVListFlux(std::string_view treeKey, std::string_view xmlKey) : m_treeKey(treeKey), m_xmlKey(xmlKey) {}

private:
    std::string_view m_treeKey;
    std::string_view m_xmlKey;
};
