#include "Bubble/QVBubbleSocket.h"
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Bubble/Typed/QVBubbleControl.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleOSD.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Servers/RealTime/Rtsp/SdpBuilder.h"
#include "System/Buffer/ByteIO.h"
#include "Video/Codecs/QVDecoderMJPEG.h"
#include "Video/Codecs/QVDecoderMXPEG.h"
#include "Video/QVJpeg.h"
#include "fuzz/Targets/Targets.h"
#include "support/Clips.h"

namespace fuzz
{
namespace
{

using namespace std::literals;

// Every reader, whatever the type says.
void ReadPayload(const CQVBubble& bubble)
{
    CQVBubbleAudio(bubble).GetSamples();
    CQVBubbleControl(bubble).GetCommand();
    CQVBubbleControl(bubble).GetCommandData();
    CQVBubbleBitmap(bubble).GetBitmap();
    CQVBubbleIO(bubble).GetIO();
    CQVBubbleLog(bubble).GetText();
    CQVBubbleTicket(bubble).GetText();
    CQVBubblePlate(bubble).GetPlate();
    std::vector<CQVGraphPrimitive> primitives;
    std::ignore = CQVBubbleOSD(bubble).GetPrimitives(primitives);
    BuildSDP(bubble);

    CQVBuffer bytes;
    bubble.Serialize(bytes);
    CQVBubble copy;
    Require(copy.Deserialize(bytes) && copy.GetHeader() == bubble.GetHeader(), "a bubble that was accepted can be passed on");
}

void ReadFraming(ByteSpan input)
{
    CQVBubbleSocket socket;
    socket.GetReadBuffer().Init(input.size() + 1, false);
    ForEachPiece(input, [&](ByteSpan piece) {
        socket.GetReadBuffer().Write(piece);
        int32_t channel = 0;
        for (bool progress = true; progress;)
        {
            if (CQVBubble bubble; socket.ReceiveBubble(channel, bubble, &progress))
                ReadPayload(bubble);
        }
    });
}

template <class Typed>
std::string Framed(const auto& fill)
{
    Typed bubble;
    bubble.Stamp({1, 1});
    fill(bubble);
    return FrameBubble(bubble);
}

Seeds FramingSeeds()
{
    CQVGraphPrimitive polygon;
    polygon.SetPolygon("0,0,1,1,0,1", "red", "solid", 1);
    CQVBitmap bitmap;
    bitmap.Create(2, 2);
    const ByteSpan bytes = AsBytes("\0\0\1\x67\x42\0\x1F\0\0\1\x68\xCE"sv);
    return {Framed<CQVBubbleControl>([&](auto& bubble) {
                bubble.SetCommand({1, CQVGUID{1, 1}}, bytes);
            }),
            Framed<CQVBubbleAudio>([&](auto& bubble) {
                bubble.SetAudio(BubbleType::G726, {8000, 4, 1}, bytes);
            }),
            Framed<CQVBubbleH264>([&](auto& bubble) { bubble.SetFrame(bytes, bytes); }),
            Framed<CQVBubblePlate>([&](auto& bubble) { bubble.SetPlate("AB123", 1, bytes); }),
            Framed<CQVBubbleOSD>([&](auto& bubble) {
                bubble.SetPrimitives({&polygon, 1});
            }),
            Framed<CQVBubbleBitmap>([&](auto& bubble) { bubble.SetImage(bitmap); }),
            Framed<CQVBubbleLog>([&](auto& bubble) { bubble.SetLog(1, "text"); })};
}

// What the server does with a camera's frame, short of decoding it.
void PassFrameOn(ByteSpan view, uint32_t)
{
    const std::vector<uint8_t> frame(view.begin(), view.end());
    CQVBubbleH264().SetFrame({}, frame);
    CQVBubbleMPEG4().SetFrame({}, frame);
    CQVBubbleMXPEG().SetFrame(frame);
    CQVBuffer mended(view);
    FixJpegScanEnd(mended);
    for (const uint8_t payloadType : {rtp_payload::kJpeg, rtp_payload::kH264})
        CQVRTPEncoder::Create(payloadType)->Packetise(frame, 0);
}

void Split(ByteSpan input)
{
    CQVDecoderMJPEG mjpeg;
    CQVDecoderHTTPMXPEG multipart;
    CQVDecoderSamsung interrupted;
    for (CQVStreamSplitter* splitter : std::initializer_list<CQVStreamSplitter*>{&mjpeg, &multipart, &interrupted})
    {
        splitter->Reset();
        splitter->SetFrameHandler(PassFrameOn);
    }
    ForEachPiece(input, [&](ByteSpan piece) {
        mjpeg.Push(piece);
        multipart.Push(piece);
        interrupted.Decode(piece);
    });
}

Seeds SplitterSeeds()
{
    const std::string jpeg = test::MakeJpeg(16, 16);
    return {"boundary=\"next\"\r\n\r\n--next\r\n\r\n" + jpeg + "\r\n--next\r\n", std::string(jpeg).insert(30, "SDVR12345678")};
}

// The first byte chooses the views.
void RebuildMxpeg(ByteSpan input)
{
    constexpr int kSplitModes = 7;
    ByteReader reader(input);
    CQVDecoderMXPEG decoder;
    decoder.Reset();
    decoder.SetSplitMode(static_cast<MxPEGSplitMode>(reader.U8() % kSplitModes));
    ForEachPiece(reader.Rest(), [&](ByteSpan piece) { decoder.Decode(piece); });
}

Seeds MxpegSeeds()
{
    const std::string jpeg = test::MakeJpeg(64, 32, "color");
    const std::string update = "\xFF\xD8\xFF\xFE\0\x0AMXF45678\xFF\xFE\0\x0FMXM\0\4\0\2\0\0\0\0\0\x42"s;
    return {"\0"s + jpeg, "\5" + jpeg + update + jpeg.substr(jpeg.find("\xFF\xDA"))};
}

} // namespace

std::vector<Target> GetMediaTargets()
{
    return {{"bubble_framing", Stateless<ReadFraming>, FramingSeeds},
            {"splitters", Stateless<Split>, SplitterSeeds},
            {"mxpeg", Stateless<RebuildMxpeg>, MxpegSeeds}};
}

} // namespace fuzz
