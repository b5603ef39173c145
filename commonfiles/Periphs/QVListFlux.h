// What a device's lists of stream objects share. The list owns its objects, and stores each in a branch or element of its own;
// the device makes them at a load, since only it knows their class.
//
// Its members change while the device is stopped. A thread other than the one that configures the device holds Lock() to walk it.
#pragma once

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVList.h"

class CQVPeriphBasic;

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

    // The cursor stands on the device's own branch or element. A load empties the list first; `create` has the device append an
    // object to it, and answers that object, or null to skip the branch.
    template <std::invocable Create>
    void Exchange(SettingsArchive& archive, Create create)
    {
        if (archive.IsLoading())
            Clear();
        archive.Each({m_treeKey, m_xmlKey}, *this, create, SettingsArchive::Placement::Replace);
    }

protected:
    CQVListFlux(std::string_view treeKey, std::string_view xmlKey) : m_treeKey(treeKey), m_xmlKey(xmlKey) {}

private:
    std::string_view m_treeKey;
    std::string_view m_xmlKey;
};
