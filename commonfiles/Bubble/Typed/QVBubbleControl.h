// The command record of the native client protocol. QVBubbleBuffer.h has the rules of all typed bubbles.
// A view with no thread of its own, as every typed bubble.
#pragma once

#include "Bubble/Typed/QVBubbleBuffer.h"

// A client may send any other value.
enum class BubbleCommand : int32_t
{
    Link = -2,
    Ping = -1,
    Version = 0,
    Login = 1,
    Logout = 2,
    Rights = 3,
    ReferenceImage = 4,
    OpenDataConnection = 5,
    StartLiveStream = 6,
    StartRecordedStream = 7,
    StopStream = 8,
    GetDate = 9,
    GetNext = 10,
    GetPrev = 11,
    GetReference = 12,
    PTZ = 13,
    WriteIO = 14,
    GetGraphEvents = 15,
    ExportImage = 16,
    GetVideoExportList = 18,
    RemoveExport = 19,
    GetExportsFiles = 20,
    StartFileStream = 21,
    GetNextEvent = 22,
    GetPrevEvent = 23,
    ReadIO = 24,
    GetReferenceWithMask = 25,
    GetExportDiskList = 26,
    ExportVideo = 27,
    StartSendStream = 28,
    GetStreamState = 29,
    CallPreset = 30,
    CallGuardTour = 31,
    GetDateWithString = 32,
    SynchroDate = 33,
    StartRecordedStreamSync = 34,
    ExportImageV2 = 35,
    ExportStreams = 36,
    GetExportsList = 37,
    ExportRequest = 38
};

struct TBubbleControl
{
    uint32_t tag = 0;            // chosen by the client; a reply repeats it
    std::optional<CQVGUID> guid; // of a session or of a flux
    BubbleCommand command = BubbleCommand::Version;

    bool operator==(const TBubbleControl&) const = default;
};

class CQVBubbleControl : public CQVBubbleBuffer
{
public:
    using CQVBubbleBuffer::CQVBubbleBuffer;
    std::string_view GetClassName() const override { return "CQVBubbleControl"; }
    static std::string_view GetCommandName(BubbleCommand command); // empty for a command without one

    void SetCommand(const TBubbleControl& control, ByteSpan data = {});
    std::optional<TBubbleControl> GetCommand() const;
    ByteSpan GetCommandData() const; // empty, too, when the command itself cannot be read
};
