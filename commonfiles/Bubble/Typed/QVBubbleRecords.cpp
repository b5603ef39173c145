/*
 * Writes small records field by field and reads them back in the same order, with no state beyond
 * the payload. The readers take their fields first and check once at the end, so one field that
 * runs past the payload makes the whole result empty.
 */
#include "Bubble/Typed/QVBubbleRecords.h"

#include "System/Buffer/ByteIO.h"

namespace
{

enum FilePiece : int32_t
{
    kFileStart,
    kFileData,
    kFileEnd
};

// With this data offset, GetMediaData() starts behind the piece code: at the length for a start or
// data piece, and with nothing left for an end piece.
constexpr size_t kFileDataOffset = sizeof(FilePiece);

// The reader comes by reference, so Ok() is asked after the argument for value has done its
// reading, whatever order the arguments are evaluated in.
template <class Value>
std::optional<Value> IfRead(const ByteReader& reader, Value value)
{
    return reader.Ok() ? std::optional(std::move(value)) : std::nullopt;
}

std::string ReadCountedText(ByteReader& reader)
{
    return std::string(reader.FixedText(reader.U32()));
}

} // namespace

void CQVBubbleIO::SetIO(const TBubbleIO& state)
{
    CQVBuffer payload;
    ByteWriter writer(payload);
    writer.I32(static_cast<int32_t>(state.kind)).I32(state.defined);
    // A logic value takes 4 bytes and an analog one 8, so the record has 12 or 16 bytes. A logic
    // value keeps its low 32 bits: 4294967301 is stored as 5.
    if (state.kind == TBubbleIO::Kind::Logic)
        writer.I32(static_cast<int32_t>(state.value));
    else if (state.kind == TBubbleIO::Kind::Analog)
        writer.I64(state.value);
    Fill(BubbleType::IO, std::move(payload));
}

std::optional<TBubbleIO> CQVBubbleIO::GetIO() const
{
    ByteReader reader(GetPayload());
    TBubbleIO state{static_cast<TBubbleIO::Kind>(reader.I32()), reader.I32() != 0};
    if (state.kind == TBubbleIO::Kind::Logic)
        state.value = reader.I32();
    else if (state.kind == TBubbleIO::Kind::Analog)
        state.value = reader.I64();
    return IfRead(reader, state);
}

void CQVBubbleFile::SetFileStart(std::string_view name, int64_t value)
{
    CQVBuffer payload;
    ByteWriter(payload).I32(kFileStart).U32(name.size()).Text(name).I64(value);
    Fill(BubbleType::File, std::move(payload), kFileDataOffset);
}

void CQVBubbleFile::SetFileData(ByteSpan bytes)
{
    CQVBuffer payload;
    ByteWriter(payload).I32(kFileData).U32(bytes.size()).Bytes(bytes);
    Fill(BubbleType::File, std::move(payload), kFileDataOffset);
}

void CQVBubbleFile::SetFileEnd()
{
    CQVBuffer payload;
    ByteWriter(payload).I32(kFileEnd);
    Fill(BubbleType::File, std::move(payload), kFileDataOffset);
}

void CQVBubbleLog::SetLog(int32_t eventCode, std::string_view text)
{
    CQVBuffer payload;
    ByteWriter(payload).I32(0).I32(eventCode).FixedText(text, kMaxTextLength);
    Fill(BubbleType::Log, std::move(payload));
}

std::optional<std::string> CQVBubbleLog::GetText() const
{
    ByteReader reader(GetPayload());
    // Skips the leading zero and the event code; the text starts at byte 8.
    reader.Skip(2 * sizeof(int32_t));
    return IfRead(reader, std::string(reader.FixedText(kMaxTextLength)));
}

std::optional<int32_t> CQVBubbleLog::GetEventCode() const
{
    ByteReader reader(GetPayload());
    reader.Skip(sizeof(int32_t));
    return IfRead(reader, reader.I32());
}

void CQVBubbleTicket::SetText(std::string_view text)
{
    CQVBuffer payload;
    ByteWriter(payload).U32(text.size()).Text(text);
    Fill(BubbleType::Ticket, std::move(payload));
}

std::optional<std::string> CQVBubbleTicket::GetText() const
{
    ByteReader reader(GetPayload());
    return IfRead(reader, ReadCountedText(reader));
}

void CQVBubblePlate::SetPlate(std::string_view text, int32_t reliability, ByteSpan image)
{
    CQVBuffer payload;
    ByteWriter(payload).U32(text.size()).Text(text).I32(reliability).U32(image.size()).Bytes(image);
    Fill(BubbleType::Plate, std::move(payload));
}

std::optional<TBubblePlate> CQVBubblePlate::GetPlate() const
{
    ByteReader reader(GetPayload());
    // Braces evaluate from left to right, so the text is read before the reliability, as SetPlate
    // wrote them.
    TBubblePlate plate{ReadCountedText(reader), reader.I32(), {}};
    // Once an image length is there, its bytes must be too, or no plate is returned at all.
    if (reader.Remaining() >= sizeof(uint32_t)) // a record may end before its image
        plate.image.SetData(reader.Bytes(reader.U32()));
    return IfRead(reader, std::move(plate));
}
