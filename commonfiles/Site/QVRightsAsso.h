// One published object as a client is told of it, with what that client may do: the binary rights record of the native protocol.
// Plain values; the server that builds a record chooses its kind and data.
//
//     u32 kind, GUID object, u32 + name, u32 + block (six i32 rights, GUID parent), u32 + data
// A record has no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include "Site/Rights.h"
#include "System/Buffer/QVBuffer.h"

#include <vector>

class ByteReader;

struct CQVRightsAsso
{
    uint32_t kind = 0;
    CQVGUID object;
    CQVGUID parent; // null when it belongs to nothing
    std::string name;
    TRights rights;
    CQVBuffer data;

    void Write(CQVBuffer& buffer) const; // appends

    // Leaves the reader behind the record. False for a cut record, whose missing fields are empty.
    [[nodiscard]] bool Read(ByteReader& reader);
};

// The records of one answer, which travel back to back with no count.
class CQVListRightsAsso
{
public:
    CQVRightsAsso& AddNew() { return m_records.emplace_back(); } // valid until the next one is added
    void Write(CQVBuffer& buffer) const;

private:
    std::vector<CQVRightsAsso> m_records;
};
