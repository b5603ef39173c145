// The video export that a client drives frame by frame (35, 36, 37), the download of export files (38, 39) and the export of
// one recorded picture (40). Files lie in the export manager's folder.
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Export/QVBubbleExportManager.h"
#include "Servers/Mobile/Framing.h"
#include "Servers/Mobile/MobileLog.h"
#include "Servers/Mobile/MobileReader.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/App/Audit.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/PathText.h"
#include "Video/Codecs/QVEncoderTOVUPEG.h"
#include "Video/Graphics/QVGdi.h"
#include "Video/QVJpeg.h"

using Transfer = mobile::Session::Transfer;
using mobile::RequestReader;

namespace
{

constexpr int kMinExportSide = 4;
constexpr int kMaxExportSide = 4096;
constexpr int kFrameQuality = 90;
constexpr int kCaptionTimeStyle = 10;
constexpr int kCentre = 500;

// One plain name in the export folder, as the client shows it.
bool IsPlainFileName(std::string_view name)
{
    // The length of 4 is given because the set ends with a zero character, which a plain literal
    // would lose.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("\\/:\0", 4)) == name.npos;
}

// A video export of this server is named "<user> - <camera> - <time>.avi", with the characters that no file name may hold made
// blanks, and "_2", "_3" before the extension for a later export of the same name. The part before the time, or nothing when
// the name has another form.
std::optional<std::string_view> OwnerAndCameraOf(std::string_view name)
{
    constexpr std::string_view kTimeForm = "0000_00_00_00h00m00s_000ms"; // date style 14; '0' for any digit
    constexpr std::string_view kSeparator = " - ";
    constexpr std::string_view kExtension = ".avi";
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (!name.ends_with(kExtension))
        return std::nullopt;
    name.remove_suffix(kExtension.size());
    // Strips a repeat number of one to four digits without a leading zero. The last underscore of
    // the time itself is followed by five characters, such as "000ms", so it is never taken for
    // one. "bob - Gate - ", a time and "_2.avi" yields "bob - Gate".
    if (const size_t mark = name.rfind('_'); mark != name.npos && name.size() - mark - 1 <= 4)
    {
        const std::string_view number = name.substr(mark + 1);
        if (!number.empty() && number.front() != '0' && std::ranges::all_of(number, isDigit))
            name = name.substr(0, mark);
    }
    // From here on the name is long enough for the time and a separator, so the substr calls below
    // stay in range.
    if (name.size() < kSeparator.size() + kTimeForm.size())
        return std::nullopt;
    const std::string_view time = name.substr(name.size() - kTimeForm.size());
    for (size_t i = 0; i < kTimeForm.size(); ++i)
    {
        if (kTimeForm[i] == '0' ? !isDigit(time[i]) : time[i] != kTimeForm[i])
            return std::nullopt;
    }
    const std::string_view rest = name.substr(0, name.size() - kTimeForm.size());
    if (!rest.ends_with(kSeparator))
        return std::nullopt;
    return rest.substr(0, rest.size() - kSeparator.size());
}

// The candidate whose name, as a file name holds it, ends (or begins) the text on a " - " boundary; the longest one wins, and a
// tie between two different names is no answer.
template <class Candidates, class NameOf>
auto LongestNameAtEdge(std::string_view text, bool atEnd, const Candidates& candidates, NameOf nameOf)
    -> std::optional<std::ranges::range_value_t<Candidates>>
{
    // Names may themselves contain " - ", which is why the longest match wins: for the text "bob -
    // Hall - Gate", the camera "Hall - Gate" beats "Gate".
    std::optional<std::ranges::range_value_t<Candidates>> best;
    size_t bestSize = 0;
    bool tied = false;
    for (const auto& candidate : candidates)
    {
        // Candidates get the same character replacement as the file name did, otherwise a name
        // with a replaced character would never match. An empty name is skipped.
        const std::string name = ReplaceFileNameChars(nameOf(candidate), ' ');
        const std::string edge = atEnd ? " - " + name : name + " - ";
        if (name.empty() || !(atEnd ? text.ends_with(edge) : text.starts_with(edge)))
            continue;
        if (!best || name.size() > bestSize)
        {
            best = candidate;
            bestSize = name.size();
            tied = false;
        }
        else if (name.size() == bestSize && nameOf(*best) != nameOf(candidate))
            tied = true;
    }
    return tied ? std::nullopt : best;
}

// The frame as it goes into the file: a caption band with the camera and the time, and the mark that proves it unchanged.
bool MakeFileFrame(const CQVJpeg& recorded, std::string_view camera, const CQVTime& time, CQVBuffer& frame)
{
    CQVBitmap picture;
    if (!recorded.Decode(picture))
        return false;
    const std::string timeText = time.Format(kCaptionTimeStyle, false);
    CQVBitmap captioned;
    // A caption that cannot be drawn costs the band, not the frame.
    if (!AddCaptionBand(picture, camera, timeText, captioned))
        captioned.CopyFrom(picture);
    CQVJpeg encoded;
    // When the marked encoding fails, a plain JPEG is tried; the frame is given up only if both
    // fail.
    if (!CQVJpeg::EncodeMarked(captioned, encoded, kFrameQuality, std::string(camera) + " - " + timeText) &&
        !encoded.Encode(captioned, kFrameQuality))
        return false;
    return encoded.Save(frame);
}

} // namespace

auto CQVMobileSocket::HandleVideoExportStart(RequestReader& in) -> Parse
{
    // Read only to step over it: the camera is the session's current one, m_currentId.
    in.Int32();
    const int64_t startMs = in.Int64();
    const int width = in.Int16();
    const int height = in.Int16();
    if (const auto missing = Incomplete(in))
        return *missing;
    // A side outside 4 to 4096 ends the connection. This comes before anything of the session is
    // changed.
    const auto isSide = [](int side) { return side >= kMinExportSide && side <= kMaxExportSide; };
    if (!isSide(width) || !isSide(height))
    {
        Abort("parametre incorrect dans la fonction 35");
        return Parse::Closed;
    }

    TSession& session = *m_session;
    // A session has one export at a time, so an earlier one is ended before its state is filled
    // anew.
    CloseVideoExport(session, false);
    mobile::VideoExport& video = session.video;
    video.previewWidth = static_cast<uint16_t>(width);
    video.previewHeight = static_cast<uint16_t>(height);
    m_image.Clear();

    const TCamera camera = FindCamera(m_currentId);
    // A missing camera, a missing right and a missing store all become a null store, and so share
    // the one-byte refusal below.
    const StorePtr store = camera && Allows(camera.guid, Right::Exportation) ? m_server.FindStore(camera.guid) : nullptr;
    // Collects the frames that the store pushes for this request; DecodeSeries then turns them
    // into the first picture.
    CQVBubbleDistributor frames(0, 0);
    const TStorePosition position = store ? store->PushAt(session.pictures.ResolveTime(startMs), 1, frames) : TStorePosition();
    CQVBubble first;
    CQVBubbleFilterVideoDecoder& decoder = session.codecs.GetExportDecoder();
    if (!position.IsValid() || !DecodeSeries(frames, decoder, VideoOutputForm::Jpeg, first) || !first.GetPayload(m_image))
    {
        m_image.Clear();
        WriteByte(0); // the one reply without a header
        return Parse::Done;
    }

    // Bound before the first frame is taken, so a failure from here on has to unbind again.
    video.Bind(camera.guid, camera.name, store, position, first.GetTime());
    if (!video.TakeFirst(decoder, m_image))
    {
        video.Unbind();
        WriteByte(0);
        return Parse::Done;
    }
    // Set before the frame is written, because WriteVideoExportFrame recognises the first frame by
    // this state.
    session.transfer = Transfer::VideoStarted;
    const std::string name = video.MakeFileName(m_user.GetName());
    session.fileName = video.OpenFile(m_server.GetExportFolder(), name).value_or("");
    // The export stays open without a file: the client still gets a normal reply, with the time
    // and no tiles, as it does for each later frame.
    if (session.fileName.empty())
    {
        QV_INFO(mobile::kLogCategory, "%s: export file '%s' cannot be written", m_peerAddress.c_str(), name.c_str());
        m_image.Clear();
    }
    WriteVideoExportFrame(session);
    return Parse::Done;
}

auto CQVMobileSocket::HandleVideoExportNext(RequestReader&) -> Parse
{
    TSession& session = *m_session;
    // Without an export nothing is written at all, not even a header.
    if (!session.IsExportingVideo())
        return Parse::Done;
    session.transfer = Transfer::VideoRunning;
    m_image.Clear();
    // ReadNext stands first in the test, so it is called even when there is no file; the picture
    // is then dropped.
    if (!session.video.ReadNext(session.codecs.GetExportDecoder(), m_image) || !session.video.HasFile())
        m_image.Clear();
    WriteVideoExportFrame(session);
    return Parse::Done;
}

auto CQVMobileSocket::HandleVideoExportEnd(RequestReader&) -> Parse
{
    TSession& session = *m_session;
    // Both states are taken before the close. A reply goes out only if at least one further frame
    // was asked for; an end straight after the start writes nothing.
    const bool running = session.transfer == Transfer::VideoRunning;
    const bool exporting = session.IsExportingVideo();
    CloseVideoExport(session, true);
    if (exporting)
        session.transfer = Transfer::VideoEnded;
    if (running)
    {
        WriteReplyHeader();
        WriteUTF(session.fileName);
    }
    return Parse::Done;
}

void CQVMobileSocket::WriteVideoExportFrame(TSession& session)
{
    mobile::VideoExport& video = session.video;
    CQVJpeg recorded;
    const bool loadable = !m_image.IsEmpty() && recorded.LoadBuffer(m_image);
    if (loadable && video.HasFile())
    {
        // A camera that has left the registry since the start is captioned "undefined". The file
        // gets the recorded size with the caption, while the client gets a separate preview
        // without it.
        const bool cameraExists = !m_server.GetCollectors().GetCollectorName(video.GetCamera()).empty();
        CQVBuffer frame;
        if (MakeFileFrame(recorded, cameraExists ? video.GetCameraName() : "undefined", video.GetFrameTime(), frame))
            std::ignore = video.WriteFrame(frame);
    }
    WriteReplyHeader();
    WriteInt64(mobile::ToWireTime(video.GetFrameTime().GetFileTime()));

    CQVBitmap preview;
    std::vector<TJpegTile> tiles;
    if (loadable && recorded.Decode(preview))
    {
        // Zoom 1 around the centre shows the whole picture, with bands where its shape differs
        // from the preview's. If this fails, the preview keeps its own size.
        std::ignore = mobile::FitRegion(preview, video.previewWidth, video.previewHeight, 1, kCentre, kCentre);
        CQVEncoderTOVUPEG& encoder = session.codecs.GetEncoder();
        // On any encoder failure the list is emptied, so the reply keeps its form and just carries
        // no tiles.
        if (!encoder.Encode(preview, m_framing.quality, session.transfer == Transfer::VideoStarted) ||
            !encoder.GetFrame(tiles, session.codecs.tilesSeen))
            tiles.clear();
    }
    WriteTiles(tiles);
}

// The index is written at the close, so every way out of an export comes here.
void CQVMobileSocket::CloseVideoExport(TSession& session, bool audit)
{
    // The entry is made before the export ends, while the video still knows its camera and its
    // times.
    if (audit && session.IsExportingVideo() && session.video.HasFile())
    {
        const mobile::VideoExport& video = session.video;
        const std::string name = m_server.GetCollectors().GetCollectorName(video.GetCamera());
        AuditLog(AuditEvent::UserExportStreams, {m_user.GetName(), name.empty() ? std::string("undefined") : name,
                                                 video.GetFirstTime().GetFileTime(), video.GetLastTime().GetFileTime()});
    }
    session.EndVideoExport();
}

auto CQVMobileSocket::HandleFileOpen(RequestReader& in) -> Parse
{
    const std::string name = in.Text();
    if (const auto missing = Incomplete(in))
        return *missing;

    TSession& session = *m_session;
    CloseVideoExport(session, false);
    session.download.Reset();
    // Kept for the audit entry that HandleFileRead makes once the whole file has gone.
    session.fileName = name;

    // Only a regular file right in the folder, reached through no link, and only an export that this user may see.
    CQVBuffer chunk;
    // The tests run from left to right, so the file is opened only after its name and the user's
    // rights have passed. On a refusal the chunk stays empty and the client reads a size of 0,
    // whatever the cause.
    if (IsPlainFileName(name) && MayDownload(name) && session.download.Open(m_server.GetExportFolder(), name, chunk))
        session.transfer = Transfer::DownloadOpen;
    else if (session.IsDownloading())
        session.transfer = Transfer::None; // so that the next 39 reports no download
    WriteReplyHeader();
    WriteInt32(static_cast<int32_t>(chunk.GetSize()));
    WriteBytes(chunk);
    WriteByte(0);
    return Parse::Done;
}

// The export manager knows its own exports and their streams. A video export of this server is the user's own, or is open to
// whoever may export the camera that its name gives.
bool CQVMobileSocket::MayDownload(std::string_view name) const
{
    if (!m_loggedIn)
        return false;
    if (m_user.IsRoot())
        return true;
    if (const CQVBubbleExportManager* exports = m_server.GetExportManager())
    {
        // An answer from the manager is final, a refusal included; only when it does not know the
        // file does the name decide.
        if (const std::optional<bool> known = exports->CanAccessFileNamed(m_user, name))
            return *known;
    }
    const std::optional<std::string_view> ownerAndCamera = OwnerAndCameraOf(name);
    if (!ownerAndCamera)
        return false;

    // All user names are needed, not just the client's own: with users "bob" and "bob - night",
    // the file of "bob - night - Gate" belongs to the second, although it also begins with "bob -
    // ".
    const std::vector<std::string> users = [this] {
        std::vector<std::string> names;
        if (const CQVListUserRights* list = m_server.GetUsers())
        {
            for (const auto& user : list->Snapshot())
                names.push_back(user->GetName());
        }
        return names;
    }();
    const auto itself = [](const std::string& text) { return text; };
    if (LongestNameAtEdge(*ownerAndCamera, false, users, itself) == m_user.GetName())
        return true;

    std::vector<RT_COLLECTOR> cameras = m_server.GetCollectors().GetRecords();
    std::erase_if(cameras, [](const RT_COLLECTOR& record) { return record.kind != CollectorKind::Video; });
    const auto camera = LongestNameAtEdge(*ownerAndCamera, true, cameras, [](const RT_COLLECTOR& record) { return record.name; });
    // No camera, or a tie between two names, refuses the download.
    return camera && m_user.HasRight(camera->guid, Right::Exportation);
}

auto CQVMobileSocket::HandleFileRead(RequestReader&) -> Parse
{
    TSession& session = *m_session;
    WriteReplyHeader();
    // The same form as a normal reply, with size 0 and progress 0.
    if (!session.IsDownloading())
    {
        WriteInt32(0);
        WriteByte(0);
        session.download.Close();
        return Parse::Done;
    }
    session.transfer = Transfer::DownloadReading;
    CQVBuffer chunk;
    // Leaves the chunk empty once everything has gone, so further reads answer size 0.
    session.download.ReadNext(chunk);
    WriteInt32(static_cast<int32_t>(chunk.GetSize()));
    WriteBytes(chunk);
    WriteByte(session.download.GetProgress());
    // True once per file, so repeated reads add no further entries. A file of up to 8192 bytes
    // normally goes whole with the open, and its entry is then made at the first read.
    if (session.download.TakeCompletion())
        AuditLog(AuditEvent::UserExportFile, {m_user.GetName(), session.fileName});
    return Parse::Done;
}

auto CQVMobileSocket::HandleImageExport(RequestReader& in) -> Parse
{
    const int32_t id = in.Int32();
    const int64_t timeMs = in.Int64();
    if (const auto missing = Incomplete(in))
        return *missing;
    m_currentId = id;

    TSession& session = *m_session;
    m_image.Clear();
    // Emptied first, so that every failure below answers with an empty name.
    session.fileName.clear();
    const TCamera camera = FindCamera(id);
    CQVBubbleExportManager* exports = m_server.GetExportManager();
    const StorePtr store =
        camera && exports && Allows(camera.guid, Right::Exportation) ? m_server.FindStore(camera.guid) : nullptr;
    CQVBubbleDistributor frames(0, 0);
    CQVBubble picture;
    if (store && store->PushAt(session.pictures.ResolveTime(timeMs), -1, frames).IsValid())
    {
        // A decoder of its own, dropped after the picture: the export wants a bitmap, while the
        // session's decoders are set up for JPEG.
        CQVBubbleFilterVideoDecoder decoder;
        decoder.Configure(0, 0, 0, 0);
        std::string path;
        if (DecodeSeries(frames, decoder, VideoOutputForm::Bitmap, picture) &&
            exports->StartImageExport(camera.name, picture, nullptr, &path))
        {
            // The client gets the name without its folder.
            session.fileName = GetFileNamePart(path);
            AuditLog(AuditEvent::UserExportImage, {m_user.GetName(), camera.name, picture.GetTime()});
        }
    }
    WriteReplyHeader();
    WriteUTF(session.fileName);
    return Parse::Done;
}
