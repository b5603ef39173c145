// Decodes a chunked body that may never end, as it arrives and without gathering its chunks. Belongs to one thread.
#pragma once

#include "System/Buffer/Bytes.h"

#include <functional>
#include <string>

class ChunkedStream
{
public:
    // Hands on the data among these bytes, which may be cut anywhere. False once the body is malformed.
    [[nodiscard]] bool Push(ByteSpan bytes, const std::function<void(ByteSpan data)>& onData);

private:
    std::string m_line; // the beginning of a size line
    size_t m_remaining = 0;
};
