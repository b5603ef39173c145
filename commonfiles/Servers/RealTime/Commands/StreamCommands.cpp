// Opening and stopping fluxes, and what a client asks about a live source.
#include "Export/QVBubbleExportManager.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Servers/RealTime/Commands/CommandCall.h"
#include "Servers/RealTime/Fluxes/FileFlux.h"
#include "Servers/RealTime/Fluxes/LiveFlux.h"
#include "Servers/RealTime/Fluxes/RecordedFlux.h"
#include "Servers/RealTime/QVSockServer.h"

using namespace realtime;
using TNames = CQVRealTimeServer::CQVDataFlux::TNames;

namespace
{

// A session that is closing refuses the flux, and the client gets NotFound without a GUID.
// Otherwise the reply carries the GUID under which BindFlux and StopFlux look the flux up. The
// flux is listed before its GUID is written, so a GUID in a reply names a flux that the session
// knows.
Status OpenFlux(CommandCall& call, const CQVRealTimeServer::FluxPtr& flux)
{
    if (!call.session->AddFlux(flux))
        return Status::NotFound;
    call.out.GUID(flux->GetGUID());
    return Status::Done;
}

} // namespace

Status CQVSockServer::OnReferenceImage(CommandCall& call)
{
    const CQVGUID guid = call.ReadLoneGUID();
    // Either right is enough here, unlike for live streams, which need LiveRead, and playback,
    // which needs Consultation.
    if (!call.Allows(Right::LiveRead, guid) && !call.Allows(Right::Consultation, guid))
        return Status::NoRight;
    if (!m_collectors.GetVideoAccess(guid))
        return Status::NotFound;
    const CQVVideoBasic* video = FindCamera(guid).video;
    // A source without a camera object still answers Done, with an empty buffer: the client reads
    // a size of 0.
    const CQVBuffer image = video ? video->GetReferenceImage() : CQVBuffer();
    call.out.U32(image.GetSize()).Bytes(image);
    return Status::Done;
}

Status CQVSockServer::OnStartLiveStream(CommandCall& call)
{
    // The reads must keep the order of the arguments in the message: GUID, form, width. They come
    // before the check of rights so that the log shows refused requests too.
    const CQVGUID guid = call.in.GUID();
    const Form form = call.ReadForm(Form::None);
    const int32_t width = call.in.I32();
    QV_LOG_COMMAND(call, "guid=%s, type=%d, width=%d", guid.ToString().c_str(), static_cast<int>(form), width);
    if (!call.Allows(Right::LiveRead, guid))
        return Status::NoRight;
    const LiveFlux::TSource source{m_collectors.GetDistributor(guid), m_collectors.GetSecondaryDistributor(guid),
                                   m_collectors.GetImageBuffer(guid)};
    // A secondary distributor alone does not count. Without images LiveFlux falls back to Quality,
    // which reads only the main distributor.
    if (!source.bubbles && !source.images)
        return Status::NotFound;
    const TNames names{call.GetUserName(), m_collectors.GetCollectorName(guid)};
    return OpenFlux(call, std::make_shared<LiveFlux>(names, source, form, width));
}

Status CQVSockServer::OnStartRecordedStream(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const CQVGUID start = call.in.GUID();
    const Form form = call.ReadForm(Form::None);
    const int32_t width = call.in.I32();
    QV_LOG_COMMAND(call, "guid=%s, type=%d, width=%d, ref=%s", guid.ToString().c_str(), static_cast<int>(form), width,
                   start.ToString().c_str());
    // The span points at a local variable, which is enough because StartPlayback uses it only
    // during the call.
    return StartPlayback(call, {&guid, 1}, start, form, width);
}

Status CQVSockServer::OnStartRecordedStreamSync(CommandCall& call)
{
    std::vector<CQVGUID> guids{call.in.GUID()};
    // The count leaves out the main stream, whose GUID came first. A count of 2 therefore gives
    // three GUIDs in the vector, and the log shows nbsync=2.
    for (size_t left = call.ReadCount(CQVGUID::kStoredSize); left > 0; --left)
        guids.push_back(call.in.GUID());
    const CQVGUID start = call.in.GUID();
    const Form form = call.ReadForm(Form::None);
    const int32_t width = call.in.I32();
    QV_LOG_COMMAND(call, "guid=%s, nbsync=%zu, type=%d, ref=%s", guids.front().ToString().c_str(), guids.size() - 1,
                   static_cast<int>(form), start.ToString().c_str());
    // A malformed message stops here, before its GUIDs are used to check rights or to find stores.
    return call.IsMalformed() ? Status::NotFound : StartPlayback(call, guids, start, form, width);
}

// The first GUID is the main stream's.
Status CQVSockServer::StartPlayback(CommandCall& call, std::span<const CQVGUID> guids, CQVGUID start, Form form, int32_t width)
{
    // One refused stream refuses the whole request. There must be at least one GUID, since front()
    // is called below; both callers see to that.
    if (!std::ranges::all_of(guids, [&](CQVGUID guid) { return call.Allows(Right::Consultation, guid); }))
        return Status::NoRight;
    std::vector<StorePtr> stores;
    for (const CQVGUID guid : guids)
    {
        // Each GUID adds one entry or ends the command, so stores[i] belongs to guids[i]. The loop
        // at the end relies on this.
        if (!stores.emplace_back(m_server.GetStore(guid)))
            return Status::NotFound;
    }
    if (!std::ranges::all_of(stores, &CQVBubbleFilterStore::IsBuilt))
        return Status::NotBuilt;

    const TNames names{call.GetUserName(), m_collectors.GetCollectorName(guids.front())};
    const auto flux = std::make_shared<RecordedFlux>(names, stores.front(), start, form, width);
    // Index 0 went to the constructor as the main track. The order of the rest matters, because a
    // track's index is added to the channel on which it is sent. They must all be added before
    // OpenFlux shares the flux with other threads.
    for (size_t index = 1; index < guids.size(); ++index)
        flux->AddFurtherStream(m_collectors.GetCollectorName(guids[index]), stores[index]);
    return OpenFlux(call, flux);
}

Status CQVSockServer::OnStartFileStream(CommandCall& call)
{
    const CQVGUID guid = call.ReadLoneGUID();
    CQVBubbleExportManager& exports = m_server.GetExportManager();
    const std::optional<RT_FILE_ITEM> file = exports.GetExportFile(guid);
    // An unknown file is answered before the right is checked, so NoRight here means that the file
    // exists.
    if (!file)
        return Status::NotFound;
    if (!exports.CanAccessFile(call.session->GetUser(), guid))
        return Status::NoRight;
    // The flux marks the file as in use from its constructor. If the session refuses the flux, its
    // last reference goes away on return and the destructor gives that use back.
    return OpenFlux(call, std::make_shared<FileFlux>(call.GetUserName(), exports, *file));
}

// A viewer may talk to a loudspeaker. What goes into any other source gets recorded as if it came from there.
Status CQVSockServer::OnStartSendStream(CommandCall& call)
{
    const CQVGUID guid = call.ReadLoneGUID();
    const bool isLoudspeaker = m_collectors.FindCollectorObject(guid, CollectorKind::AudioOut) != nullptr;
    if (!call.Allows(isLoudspeaker ? Right::LiveRead : Right::PtzWrite, guid))
        return Status::NoRight;
    const DistributorPtr target = m_collectors.GetDistributor(guid);
    // UploadFlux calls its target without a test, so it must never be made with a null one.
    if (!target)
        return Status::NotFound;
    return OpenFlux(call, std::make_shared<UploadFlux>(TNames{call.GetUserName(), m_collectors.GetCollectorName(guid)}, target));
}

Status CQVSockServer::OnStopStream(CommandCall& call)
{
    const CQVGUID guid = call.ReadLoneGUID();
    // This only marks the flux as closing; PurgeFluxes audits and drops it later. Until then a
    // second stop of the same GUID succeeds too. A flux of another session is not found.
    if (!call.session->StopFlux(guid))
        return Status::NotFound;
    call.out.GUID(guid);
    return Status::Done;
}

Status CQVSockServer::OnGetStreamState(CommandCall& call)
{
    const CQVGUID guid = call.ReadLoneGUID();
    if (!call.Allows(Right::LiveRead, guid))
        return Status::NoRight;
    const CQVFluxBasic* stream = m_collectors.GetStreamObject(guid);
    if (!stream)
        return Status::NotFound;
    // The value is inverted: 0 stands for connected and 1 for not connected.
    call.out.I32(stream->IsConnected() ? 0 : 1);
    return Status::Done;
}
