// Starting, listing and removing exports.
#include "Bubble/Typed/QVBubbleImage.h"
#include "Export/QVBubbleExportManager.h"
#include "Servers/RealTime/Commands/CommandCall.h"
#include "Servers/RealTime/Commands/ImageLayers.h"
#include "Servers/RealTime/Commands/Series.h"
#include "Servers/RealTime/QVSockServer.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/App/Audit.h"
#include "System/App/Directories.h"
#include "System/NativeText.h"
#include "System/Text/PathText.h"
#include "Video/Graphics/QVGdi.h"
#include "Video/QVJpeg.h"
#include "platform/Disks.h"
#include "platform/FileSystem.h"

using namespace realtime;

namespace
{

constexpr std::string_view kDefaultFolder = "DEFAULT";
constexpr size_t kMinLayerSize = 24;

std::vector<std::string> ListExportDisks(const CQVBubbleExportManager& exports)
{
    const std::string programRoot = GetPathRoot(GetModuleDirectory());
    const std::string exportRoot = GetPathRoot(exports.GetPath());
    std::vector<std::string> disks{std::string(kDefaultFolder)};
    for (const platform::Mount& drive : platform::ListDrives())
    {
        const std::string root = NormalizeDirectoryPath(FromNative(drive.mountPoint));
        if (root != programRoot && root != exportRoot && !drive.readOnly && !drive.IsOptical() &&
            platform::IsWritable(drive.mountPoint))
            disks.push_back(root);
    }
    return disks;
}

// A client chooses among the disks that it was offered, and never names a folder.
std::optional<std::string> ResolveExportFolder(const CQVBubbleExportManager& exports, const std::string& choice)
{
    if (choice == kDefaultFolder)
        return exports.GetPath();
    if (std::ranges::count(ListExportDisks(exports), choice) == 0)
        return std::nullopt;
    return JoinPath(choice, "export");
}

std::vector<TImageLayer> ReadLayers(CommandCall& call)
{
    std::vector<TImageLayer> layers(call.ReadCount(kMinLayerSize));
    for (TImageLayer& layer : layers)
        layer = {static_cast<CollectorKind>(call.in.I32()), call.in.GUID(), call.in.Bytes(call.ReadCount(1))};
    return layers;
}

// A layer that cannot be drawn is left out.
void BurnLayersIn(CQVBubbleBitmap& picture, std::span<const TImageLayer> layers, const CQVRealTimeServer& server)
{
    CQVBitmap image;
    CQVGdi surface;
    if (layers.empty() || !picture.GetImage(image) || !surface.Create(image.GetWidth(), image.GetHeight()))
        return;
    surface.DrawImage(image, surface.GetRect());
    for (const TImageLayer& layer : layers)
    {
        Series series;
        if (const StorePtr store = server.GetStore(layer.source); store && store->PushAt(picture.GetTime(), -1, series).IsValid())
            DrawImageLayer(surface, layer, series.GetBubbles());
        if (CQVThread::IsCurrentStopRequested())
            return;
    }
    if (surface.CopyToImage(image))
        picture.SetImage(image);
}

struct TExportFiles
{
    Status status;
    std::vector<RT_FILE_ITEM> files{};
};

TExportFiles ListFilesFor(const CommandCall& call, const CQVBubbleExportManager& exports, CQVGUID guid)
{
    std::optional<std::vector<RT_FILE_ITEM>> files = exports.ListExportFiles(guid);
    if (!files)
        return {Status::NotFound};
    if (!exports.CanAccessExport(call.session->GetUser(), guid))
        return {Status::NoRight};
    return {Status::Done, std::move(*files)};
}

} // namespace

Status CQVSockServer::OnStartExport(CommandCall& call)
{
    const bool isVideo = call.control.command == BubbleCommand::ExportStreams;
    const std::string choice = call.ReadText();
    const std::string name = call.ReadText();
    const uint64_t begin = call.in.U64();
    const uint64_t end = call.in.U64();
    const size_t count = call.ReadCount((isVideo ? 2 : 1) * CQVGUID::kStoredSize);
    QV_LOG_COMMAND(call, "name=%s, begin=%s, end=%s", name.c_str(), FormatCommandDate(begin).c_str(),
                   FormatCommandDate(end).c_str());
    if (call.IsMalformed() || count > TExportation::kMaxStreams)
        return Status::NotFound;
    std::vector<TExportStream> streams(count);
    for (TExportStream& stream : streams)
    {
        stream = {call.in.GUID(), isVideo ? call.in.GUID() : CQVGUID()};
        if (!call.Allows(Right::Exportation, stream.streamGUID))
            return Status::NoRight;
    }

    CQVBubbleExportManager& exports = m_server.GetExportManager();
    const std::optional<std::string> folder = ResolveExportFolder(exports, choice);
    if (!folder)
        return Status::NotFound;
    const std::optional<CQVGUID> job = isVideo ? exports.StartVideoExport(*folder, name, begin, end, streams)
                                               : exports.StartTextExport(*folder, name, begin, end, streams);
    if (!job)
        return Status::NotFound;
    AuditLog(AuditEvent::UserExportStreams, {call.GetUserName(), name, begin, end});
    call.out.GUID(*job);
    return Status::Done;
}

Status CQVSockServer::OnGetExportsList(CommandCall& call)
{
    QV_LOG_COMMAND(call, "");
    const std::vector<RT_EXPORT_STATE> jobs = m_server.GetExportManager().ListExports(call.session->GetUser());
    call.out.U32(jobs.size());
    for (const RT_EXPORT_STATE& job : jobs)
    {
        call.out.GUID(job.guid);
        call.WriteText(job.name);
        call.out.I64(job.size).I32(static_cast<int32_t>(job.status)).I32(job.progress);
    }
    return Status::Done;
}

Status CQVSockServer::OnRemoveExport(CommandCall& call)
{
    const CQVGUID guid = call.ReadLoneGUID();
    const auto [status, files] = ListFilesFor(call, m_server.GetExportManager(), guid);
    if (status != Status::Done)
        return status;
    if (!m_server.GetExportManager().RemoveExport(guid))
        return Status::NotFound;
    for (const RT_FILE_ITEM& file : files)
        AuditLog(AuditEvent::UserDeleteFile, {call.GetUserName(), file.name});
    return Status::Done;
}

Status CQVSockServer::OnGetExportsFiles(CommandCall& call)
{
    const auto [status, files] = ListFilesFor(call, m_server.GetExportManager(), call.ReadLoneGUID());
    if (status != Status::Done)
        return status;
    call.out.U32(files.size());
    for (const RT_FILE_ITEM& file : files)
    {
        call.out.GUID(file.guid);
        call.WriteText(file.name);
        call.out.I64(file.size);
    }
    return Status::Done;
}

Status CQVSockServer::OnGetExportDiskList(CommandCall& call)
{
    QV_LOG_COMMAND(call, "");
    const std::vector<std::string> disks = ListExportDisks(m_server.GetExportManager());
    call.out.U32(disks.size());
    for (const std::string& disk : disks)
        call.WriteText(disk);
    return Status::Done;
}

Status CQVSockServer::OnExportImage(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const CQVGUID imageGUID = call.in.GUID();
    std::vector<TImageLayer> layers = ReadLayers(call);
    QV_LOG_COMMAND(call, "guid=%s, guid=%s, layers=%zu", guid.ToString().c_str(), imageGUID.ToString().c_str(), layers.size());
    if (call.IsMalformed())
        return Status::NothingThere;
    if (!call.Allows(Right::Exportation, guid))
        return Status::NoRight;
    const auto [store, refusal] = FindRecording(guid);
    if (!store)
        return refusal;
    Series series;
    if (!store->PushByGUID(imageGUID, series))
        return Status::NothingThere;
    const std::optional<CQVBubble> decoded = series.Decode(0, 0, VideoOutputForm::Bitmap);
    if (!decoded)
        return Status::NoImage;

    CQVBubbleBitmap picture(*decoded);
    std::erase_if(layers, [&](const TImageLayer& layer) { return !call.Allows(Right::Exportation, layer.source); });
    BurnLayersIn(picture, layers, m_server);
    const std::string name = m_collectors.GetCollectorName(guid);
    CQVJpeg jpeg;
    const std::optional<CQVGUID> job = m_server.GetExportManager().StartImageExport(name, picture, &jpeg);
    if (!job)
        return Status::NoImage;

    if (call.control.command == BubbleCommand::ExportImageV2)
        call.out.GUID(*job);
    else if (CQVBuffer file; jpeg.Save(file))
        call.out.U32(file.GetSize()).Bytes(file);
    else
        return Status::NoImage;
    AuditLog(AuditEvent::UserExportImage, {call.GetUserName(), name, picture.GetTime()});
    return Status::Done;
}
