#include "Network/Protocols/HTTP/ChunkedStream.h"
#include "Network/Protocols/HTTP/QVHTTPClient.h"
#include "Network/Protocols/RTP/Client/RtspTracks.h"
#include "Network/Protocols/RTP/Packets/QVRTCPDecoder.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "Network/Protocols/RTP/Packets/RtpReceiver.h"
#include "Network/Protocols/RTP/RtspInput.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/DeviceHttp.h"
#include "Periphs/Drivers/AXIS/AxisParameters.h"
#include "Periphs/Drivers/Canon/QVPTZCanonCxx.h"
#include "Periphs/Drivers/Canon/QVPeriphCanon.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "System/Text/QVUri.h"
#include "System/Xml/QVXMLParser.h"
#include "Ticket/TillFormats.h"
#include "Ticket/XmlDocumentSplitter.h"
#include "fuzz/Targets/Targets.h"
#include "support/Clips.h"

namespace fuzz
{
namespace
{

using namespace std::literals;

const std::string kChallenge = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth,auth-int\", algorithm=MD5-sess, "
                               "stale=true\r\nWWW-Authenticate: Basic realm=\"r\"\r\n";
const std::string kH264Media = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track1\r\n"
                               "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAHw==,aM4=\r\n";
const std::string kMpeg4Media = "m=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/30000\r\na=fmtp:97 config=000001b0f5\r\n";
const std::string kJpegMedia = "m=video 0 RTP/AVP 26\r\na=x-dimensions: 64,48\r\n";
const std::string kAudioMedia = "m=audio 0 RTP/AVP 89\r\na=rtpmap:89 G726-32/8000\r\na=control:rtsp://h/a\r\n";
const std::string kTalkBackMedia = "m=audio 0 RTP/AVP 0 8 11\r\na=rtpmap:11 L16/16000/1\r\na=sendonly\r\n";

void ReadHttpText(ByteSpan input)
{
    const std::string_view text = AsText(input);
    Require(FindHeaderEnd(text).value_or(0) <= text.size(), "a header ends inside its message");
    GetMessageBody(text);
    DecodeChunkedBody(text);
    MaskSecrets(text);
    ParseBasicCredentials(text);
    if (const std::optional<DigestCredentials> credentials = ParseDigestCredentials(text))
        credentials->Proves("GET", "secret");
    CQVUri().Parse(text);

    ChunkedStream chunks;
    bool sound = true;
    ForEachPiece(input, [&](ByteSpan piece) { sound = sound && chunks.Push(piece, [](ByteSpan data) { CQVBuffer{data}; }); });
}

Seeds HttpTextSeeds()
{
    return {"Basic YW5uOnNlY3JldA==", "Digest username=\"ann\", realm=\"r\", nonce=\"n\", uri=\"/\", response=\"00\"",
            "https://ann:secret@host:8443/a?password=b&c=d", "4;x=y\r\nabcd\r\nA\r\n0123456789\r\n0\r\n\r\n",
            "POST /?pwd=1 HTTP/1.1\r\nAuthorization: Basic YQ==\r\n\r\n<a:Password t=\"1\">b</a:Password>{\"password\": \"c\"}"};
}

void ReadHttpReplies(ByteSpan input)
{
    CQVHTTPClient client;
    client.SetAuthentication(AuthScheme::Digest, "ann", "secret");
    client.GetSocket().GetReadBuffer().Init(input.size() + 1, false);
    CQVBuffer reply;
    ForEachPiece(input, [&](ByteSpan piece) {
        client.GetSocket().GetReadBuffer().Write(piece);
        while (client.ReadResponse(reply))
        {
            Require(!reply.IsEmpty(), "a reply takes bytes");
            CQVHTTPClient::GetStatusCode(reply);
            CQVHTTPClient::GetBody(reply);
            CQVHTTPClient::GetRedirection(reply);
            client.ShouldRetryAuthentication(reply);
            client.ParseAuthenticationChallenge(reply);
            client.BuildAuthorization("GET", "/");
        }
    });
    while (client.ReadChunk(reply))
        Require(!reply.IsEmpty(), "a chunk takes bytes");
}

Seeds HttpReplySeeds()
{
    return {"HTTP/1.1 401 No\r\n" + kChallenge + "Content-Length: 2\r\n\r\nab",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: https://host:1/a\r\nContent-Length: 0\r\n\r\n",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
            "HTTP/1.0 200 OK\nContent-Type: multipart/x-mixed-replace; boundary=a\n\n2\r\nab\r\n"};
}

// The replies of a camera, whose bodies describe its tracks, and then its interleaved packets.
class RtspListener
{
public:
    void Take(ByteSpan piece)
    {
        m_input.Append(piece);
        while (TakeItem())
            continue;
    }

    void Describe(std::string_view sdp)
    {
        m_tracks = RtspTracks::ParseSDP(sdp);
        m_video.Start(m_tracks.video.MakeVideoDecoder(), m_tracks.video.clockRate);
        m_audio.Start(m_tracks.audio.MakeAudioDecoder(), m_tracks.audio.clockRate);
    }

    void Stop() { m_video.Stop(); }

private:
    bool TakeItem()
    {
        if (m_bodyLength > 0)
            return TakeBody();
        return m_input.IsAtFrame() ? TakePacket() : TakeReply();
    }

    bool TakeReply()
    {
        const std::optional<std::string_view> header = m_input.TakeHeader();
        if (!header)
            return false;
        FindDigestChallenge(*header);
        m_tracks.video.ReadSetupReply(*header);
        m_tracks.ReadPlayReply(*header);
        m_bodyLength = GetBodyLength(*header);
        return true;
    }

    bool TakeBody()
    {
        const std::optional<ByteSpan> body = m_input.Take(m_bodyLength);
        if (!body)
            return false;
        m_bodyLength = 0;
        Describe(AsText(*body));
        return true;
    }

    bool TakePacket()
    {
        const std::optional<RtspInput::Frame> frame = m_input.TakeFrame();
        if (!frame)
            return false;
        const std::vector<uint8_t> bytes(frame->packet.begin(), frame->packet.end());
        if (frame->channel % 2 != 0)
            m_rtcp.Decode(m_packet, bytes);
        else if (m_packet.Read(bytes))
            (frame->channel == 0 ? m_video : m_audio).Push(m_packet);
        return true;
    }

    RtspInput m_input;
    size_t m_bodyLength = 0;
    RtspTracks m_tracks;
    CQVRTPPacket m_packet;
    CQVRTCPDecoder m_rtcp;
    RtpReceiver m_video{4};
    RtpReceiver m_audio{4};
};

void ReadRtspReplies(ByteSpan input)
{
    RtspListener listener;
    ForEachPiece(input, [&](ByteSpan piece) { listener.Take(piece); });
    listener.Stop();
}

std::string Interleave(uint8_t payloadType, uint8_t channel, std::string_view frame)
{
    const std::unique_ptr<CQVRTPEncoder> encoder = CQVRTPEncoder::Create(payloadType);
    encoder->Init(payloadType, 1);
    CQVBuffer bytes;
    for (const uint32_t timestamp : {0, 3600})
    {
        encoder->Packetise(AsBytes(frame), timestamp);
        for (CQVRTPPacket packet; encoder->GetPacket(packet);)
            packet.WriteInterleaved(bytes, channel);
    }
    return std::string(bytes.GetText());
}

std::string Describing(const std::string& sdp)
{
    return "RTSP/1.0 200 OK\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

Seeds RtspReplySeeds()
{
    return {"RTSP/1.0 401 No\r\n" + kChallenge + "\r\n",
            Describing(kH264Media + kAudioMedia) +
                "RTSP/1.0 200 OK\r\nTransport: RTP/AVP;interleaved=0-1;server_port=5000-5001;ssrc=0A0B\r\n\r\n"
                "RTSP/1.0 200 OK\r\nRTP-Info: url=rtsp://h/track1;seq=1;rtptime=2,url=rtsp://h/a;seq=3\r\n\r\n"};
}

Seeds DepacketiserSeeds()
{
    const std::string senderReport = "$\1\0\x1C\x80\xC8\0\6"s + std::string(24, '\1');
    return {Describing(kH264Media) + Interleave(rtp_payload::kH264, 0, "\0\0\1\x67\x42\0\0\1\x65\x88\x80"sv) + senderReport,
            Describing(kMpeg4Media) + Interleave(rtp_payload::kMpeg4, 0, "\0\0\1\xB6\x10\x20"sv),
            Describing(kJpegMedia) + Interleave(rtp_payload::kJpeg, 0, test::MakeJpeg(16, 16)),
            Describing(kJpegMedia) + Interleave(rtp_payload::kJpeg, 0, test::MakeJpeg(2048, 16, "color")),
            Describing(kAudioMedia) + Interleave(rtp_payload::kPcmu, 2, std::string(1100, 'a'))};
}

void ReadSdp(ByteSpan input)
{
    RtspListener().Describe(AsText(input));
}

Seeds SdpSeeds()
{
    return {"v=0\r\n" + kH264Media + kAudioMedia + kTalkBackMedia, kMpeg4Media, kJpegMedia};
}

void ReadXml(ByteSpan input)
{
    CQVXMLParser parser;
    parser.Parse(input);
    parser.FindNode("missing");
    parser.ParseFromFirstTag(AsText(input));
    for (const CQVXMLNode* child : parser.FindChildren(""))
        child->GetAttribute("a");
}

Seeds XmlSeeds()
{
    return {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<s:a a=\"1\" b='2'><b/>text<!-- c --><![CDATA[<d>]]><e>&amp;</e></s:a>"};
}

// A format in one byte, then what a till sends on one connection, which arrives in two parts.
void ReadTillDocuments(ByteSpan input)
{
    if (input.empty())
        return;
    const auto protocol = static_cast<TillProtocol>(1 + input[0] % 4);
    const std::string_view bytes = AsText(input.subspan(1));
    XmlDocumentSplitter splitter;
    TillDocumentReader reader;
    std::vector<XmlDocumentSplitter::TPiece> pieces = splitter.Feed(bytes.substr(0, bytes.size() / 3));
    std::ranges::move(splitter.Feed(bytes.substr(bytes.size() / 3)), std::back_inserter(pieces));
    if (auto last = splitter.Finish())
        pieces.push_back(std::move(*last));
    size_t total = 0;
    for (const XmlDocumentSplitter::TPiece& piece : pieces)
    {
        Require(piece.text.size() <= XmlDocumentSplitter::kMaxDocumentSize, "a piece keeps no more than a document's room");
        total += piece.size;
        if (piece.kind == XmlDocumentSplitter::Kind::Document)
            reader.Read(protocol, piece.text);
    }
    Require(total <= bytes.size(), "the pieces come from the input");
}

Seeds TillDocumentSeeds()
{
    return {
        "\x01<?xml version='1.0' encoding='ISO-8859-1'?><PosEvent EventType=\"TRANSACTION\"><EventLabel>Vente</EventLabel>"
        "<Ticket><Line>Caf\xE9 &#8364;</Line></Ticket></PosEvent>junk",
        "\x02<Magic><Id>1</Id><Type>begin</Type><Ticket><Line><![CDATA[a </Magic> b]]></Line></Ticket></Magic><Magic><Magic/>",
        "\x04<Pharmagest><!-- </Pharmagest> --><Event a='>'>VENTE</Event><?pi ?></Pharmagest><?xml version='1.0'?><Pharmagest>"};
}

// What an AXIS device answers to the parameter lists of a detection, as a whole reply.
void ReadAxisParameters(ByteSpan input)
{
    const std::string text = GetDecodedReply(CQVBuffer(input)).value_or(std::string(AsText(input)));
    IsAxisVersion3(text);
    CQVPeriphDescriptor found;
    ReadAxisParameterReplies(text, found);
    for (const int stream : {0, 1})
    {
        for (const int32_t id : FindVideoCodecCaps(found.video, stream, kCodecH264).resolutions.GetValues())
            Require(id >= 0 && id < kResolutionCount, "a detected size is one of the table");
    }
    Require(found.video.channelCount >= 0 && found.audioIn.channelCount >= 0, "counts are not negative");
    Require(found.io.inputs + found.io.outputs + found.io.configurable <= 32, "at most 32 ports");
}

Seeds AxisParameterSeeds()
{
    return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1c\r\nroot.Properties.API.HTTP.Version\r\n2\r\n=3\r\n0\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\nroot.Properties.Image.Resolution=640x480,1280x720,,x,4CIF\r\n",
            "root.Brand.ProdShortName=AXIS P1344\r\nroot.ImageSource.NbrOfSources=-4\nroot.IOPort.I0.Configurable=no\n"
            "root.IOPort.I0.Direction=input\nroot.IOPort.I1.Configurable=yes\nPTZEnabled=true g711 g726 ,90,180"};
}

// What a Canon camera answers about its position and its sessions.
void ReadCanonInfo(ByteSpan input)
{
    const std::string_view text = AsText(input);
    CQVPTZPosition preset;
    ReadCanonPosition(text, preset);
    Require(CQVPTZCanonCxx::ParseConnectionId(text).size() <= CQVPTZCanonCxx::kMaxIdLength, "a session id is short");
}

Seeds CanonInfoSeeds()
{
    return {"pan_current_value=-120.5\r\ntilt_current_value=30\r\nzoom_current_value=4000\n",
            "s.hello=1\nconnection_id=1a2b3c\r\n", "pan_current_value=nan\ntilt_current_value=1e99\nconnection_id="};
}

} // namespace

std::vector<Target> GetProtocolTargets()
{
    return {{"http_text", Stateless<ReadHttpText>, HttpTextSeeds},
            {"http_replies", Stateless<ReadHttpReplies>, HttpReplySeeds},
            {"rtsp_replies", Stateless<ReadRtspReplies>, RtspReplySeeds},
            {"depacketisers", Stateless<ReadRtspReplies>, DepacketiserSeeds},
            {"sdp", Stateless<ReadSdp>, SdpSeeds},
            {"xml", Stateless<ReadXml>, XmlSeeds},
            {"till_documents", Stateless<ReadTillDocuments>, TillDocumentSeeds},
            {"axis_parameters", Stateless<ReadAxisParameters>, AxisParameterSeeds},
            {"canon_info", Stateless<ReadCanonInfo>, CanonInfoSeeds}};
}

} // namespace fuzz
