// Bubbles of small records: I/O states, file pieces, log lines, till tickets and plate reads.
// QVBubbleBuffer.h has the rules of all typed bubbles. Views with no thread of their own, as every typed bubble.
#pragma once

#include "Bubble/Typed/QVBubbleBuffer.h"

#include <string>

struct TBubbleIO
{
    enum class Kind : int32_t
    {
        Logic,
        Analog
    };

    Kind kind = Kind::Logic;
    bool defined = false;
    int64_t value = 0; // a logic state has 32 bits

    bool operator==(const TBubbleIO&) const = default;
};

class CQVBubbleIO : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleIO"; }

    void SetIO(const TBubbleIO& state);
    std::optional<TBubbleIO> GetIO() const;
};

// A file travels as a start piece, any number of data pieces and an end piece.
class CQVBubbleFile : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleFile"; }

    void SetFileStart(std::string_view name, int64_t value);
    void SetFileData(ByteSpan bytes);
    void SetFileEnd();
};

class CQVBubbleLog : public CQVBubbleBuffer
{
public:
    static constexpr size_t kMaxTextLength = 248;

    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleLog"; }

    void SetLog(int32_t eventCode, std::string_view text); // a longer text is cut
    std::optional<std::string> GetText() const;
    std::optional<int32_t> GetEventCode() const;
};

class CQVBubbleTicket : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleTicket"; }

    void SetText(std::string_view text);
    std::optional<std::string> GetText() const; // up to the first NUL
};

struct TBubblePlate
{
    std::string text;
    int32_t reliability = 0;
    CQVBuffer image; // as the plate reader gave it; may be empty
};

class CQVBubblePlate : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubblePlate"; }

    void SetPlate(std::string_view text, int32_t reliability, ByteSpan image);
    std::optional<TBubblePlate> GetPlate() const;
};
