// The root of the classes that have an identity or a name. Small values (buffers, times, locks, containers) do without it.
// It has no lock: the owner sets the GUID and the name before sharing the object, or under a lock of its own.
// So it has no thread of its own: it belongs to its owner's, or to those that the owner's lock lets in.
#pragma once

#include "System/QVGUID.h"

#include <string>
#include <string_view>

class CQVApp;

class CQVObject
{
public:
    CQVObject() = default;
    virtual ~CQVObject() = default;
    CQVObject(const CQVObject&) = default;
    CQVObject(CQVObject&&) = default;
    CQVObject& operator=(const CQVObject&) = default;
    CQVObject& operator=(CQVObject&&) = default;

    virtual std::string_view GetClassName() const { return "CQVObject"; }

    // Null until it is set: a class that needs an identity calls SetGUID(NewGUID()) in its constructor.
    CQVGUID GetGUID() const { return m_guid; }
    virtual void SetGUID(CQVGUID guid) { m_guid = guid; }

    const std::string& GetName() const { return m_name; }
    virtual void SetName(std::string_view name) { m_name = name; }

    // A named request, whose name decides what `parameters` points to. False means "not handled".
    virtual bool Request(std::string_view /*name*/, void* /*parameters*/) { return false; }

    // Unique in the process, and above those of earlier runs. Any thread; takes no lock.
    static CQVGUID NewGUID();

private:
    CQVGUID m_guid;
    std::string m_name;
};

// The one application object; null while there is none, as in most tests.
CQVApp* GetApp();
void SetApp(CQVApp* app);
