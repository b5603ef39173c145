/*
 * Packs one client command into a payload and reads it back, in the order tag, GUID flag, optional
 * GUID, command code, free data. One private reader walks the leading fields for both the command
 * and its data, so the two getters agree on where the data begins. Nothing is cached: each getter
 * parses the payload anew from its first byte. Command names come from a table indexed by code and
 * have no part in the layout.
 */
#include "Bubble/Typed/QVBubbleControl.h"

#include "System/Buffer/ByteIO.h"

namespace
{

// In the order of their codes, from BubbleCommand::Link on.
constexpr auto kCommandNames = std::to_array<std::string_view>({"link",
                                                                "ping",
                                                                "version",
                                                                "login",
                                                                "logout",
                                                                "rights",
                                                                "reference image",
                                                                "",
                                                                "start live stream",
                                                                "start recorded stream",
                                                                "stop stream",
                                                                "get date",
                                                                "get next",
                                                                "get prev",
                                                                "get reference",
                                                                "ptz",
                                                                "write i/o",
                                                                "get graph events",
                                                                "export image",
                                                                "",
                                                                "get video export list",
                                                                "remove export",
                                                                "get exports files",
                                                                "start file stream",
                                                                "get next event",
                                                                "get prev event",
                                                                "read i/o",
                                                                "get reference with mask",
                                                                "get export disk list",
                                                                "export video",
                                                                "start send stream",
                                                                "get stream state",
                                                                "call preset",
                                                                "call guardtour",
                                                                "get date with string",
                                                                "synchro date",
                                                                "start recorded stream sync",
                                                                "export image v2",
                                                                "export streams",
                                                                "get exports list"});

// Leaves the reader on the first byte after the command, where the data starts. The result means
// something only while reader.Ok() holds, so a caller that uses it has to ask that first.
TBubbleControl ReadControl(ByteReader& reader)
{
    TBubbleControl control;
    control.tag = reader.U32();
    // The GUID takes up bytes only when this flag is not zero; without one, the command code
    // follows at byte 8 and the data at byte 12.
    if (reader.U32() != 0)
        control.guid = reader.GUID();
    // The enum has a fixed underlying type, so a code with no enumerator passes through the cast
    // unchanged.
    control.command = static_cast<BubbleCommand>(reader.I32());
    return control;
}

} // namespace

std::string_view CQVBubbleControl::GetCommandName(BubbleCommand command)
{
    // The table starts at Link, -2, so a name sits at its code plus 2: Login, 1, gives index 3.
    // OpenDataConnection, 5, lands on an empty entry at 7, and ExportRequest, 38, on 40, one past
    // the end, which also gives an empty name. 64 bits keep the subtraction from overflowing for
    // codes near the top of int32_t.
    const int64_t index = static_cast<int64_t>(command) - static_cast<int64_t>(BubbleCommand::Link);
    return index >= 0 && index < std::ssize(kCommandNames) ? kCommandNames[index] : "";
}

void CQVBubbleControl::SetCommand(const TBubbleControl& control, ByteSpan data)
{
    CQVBuffer payload;
    ByteWriter writer(payload);
    writer.U32(control.tag).U32(control.guid.has_value());
    if (control.guid)
        writer.GUID(*control.guid);
    // The data goes in without a length of its own: it runs to the end of the payload.
    writer.I32(static_cast<int32_t>(control.command)).Bytes(data);
    Fill(BubbleType::Control, std::move(payload));
}

std::optional<TBubbleControl> CQVBubbleControl::GetCommand() const
{
    ByteReader reader(GetPayload());
    const TBubbleControl control = ReadControl(reader);
    return reader.Ok() ? std::optional(control) : std::nullopt;
}

ByteSpan CQVBubbleControl::GetCommandData() const
{
    ByteReader reader(GetPayload());
    ReadControl(reader);
    return reader.Rest();
}
