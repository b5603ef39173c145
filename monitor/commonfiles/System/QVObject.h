// The root of the monitor's long-lived classes: an identifier, a name, and a place in the count of live objects.
// The monitor's library shares its class names with the server's but no code; the namespace keeps the two apart.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace Monitor
{

// Neither locks: their owners do.
template <typename T>
using CQVList = std::list<T>;
template <typename T>
using CQVVector = std::vector<T>;

struct TGuid
{
    uint64_t first = 0;
    uint64_t second = 0;

    bool operator==(const TGuid&) const = default;
    bool IsNull() const { return *this == TGuid{}; }
    std::string ToString() const { return std::to_string(first) + '-' + std::to_string(second); }
};

class CQVObject
{
public:
    CQVObject();
    virtual ~CQVObject();
    CQVObject(const CQVObject&) = delete;
    CQVObject& operator=(const CQVObject&) = delete;

    virtual const char* GetClassName() const { return "CQVObject"; }
    virtual bool Request(void* /*parameter*/) { return false; }

    void SetGUID(const TGuid& guid) { m_guid = guid; }
    TGuid GetGUID() const { return m_guid; }
    void SetName(std::string_view name) { m_name = name; }
    const std::string& GetName() const { return m_name; }

private:
    TGuid m_guid;
    std::string m_name;
};

} // namespace Monitor
