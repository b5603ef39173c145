// Finding a place in a recording: by date, by neighbour, by text or by motion; and the graph of its events.
#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Servers/RealTime/Commands/CommandCall.h"
#include "Servers/RealTime/Commands/RecordSearch.h"
#include "Servers/RealTime/Commands/Series.h"
#include "Servers/RealTime/QVSockServer.h"
#include "System/App/Audit.h"

using namespace realtime;

namespace
{

// The resume date goes into the reply only when time ran out, so a client must look at the status
// before it reads one.
Status ReportFailedSearch(CommandCall& call, const TSearchResult& result)
{
    if (result.status == Status::OutOfTime)
        call.out.U64(result.resumeDate);
    return result.status;
}

// The first registry that knows the GUID decides. Motion is not among the answers, because
// OnGetGraphEvents looks for a motion detection before it calls this.
std::optional<GraphSource> IdentifyEventSource(const CollectorRegistry& collectors, CQVGUID guid)
{
    if (collectors.GetIOPoint(guid))
        return GraphSource::Point;
    if (collectors.GetTicketSource(guid))
        return GraphSource::Tickets;
    if (collectors.FindCollectorObject(guid, CollectorKind::PlateReader))
        return GraphSource::Plates;
    return std::nullopt;
}

} // namespace

// Either a built store or the reason for its absence. No right is checked here: callers use
// ConsultRecording or test the right themselves.
CQVSockServer::Recording CQVSockServer::FindRecording(CQVGUID guid) const
{
    StorePtr store = m_server.GetStore(guid);
    if (store && store->IsBuilt())
        return {std::move(store)};
    return {nullptr, store ? Status::NotBuilt : Status::NotFound};
}

// The right is tested first, so a user without it gets NoRight whether or not the recording
// exists.
CQVSockServer::Recording CQVSockServer::ConsultRecording(const CommandCall& call, CQVGUID guid) const
{
    return call.Allows(Right::Consultation, guid) ? FindRecording(guid) : Recording{nullptr, Status::NoRight};
}

// The common end of the navigation commands: it checks the right, lets the filler put bubbles into
// a fresh series, and writes that series to the reply. A filler that returns false makes the
// answer NothingThere, and whatever it added is dropped with the series.
Status CQVSockServer::Navigate(CommandCall& call, CQVGUID guid, Form form, const SeriesFiller& fill) const
{
    const auto [store, refusal] = ConsultRecording(call, guid);
    if (!store)
        return refusal;
    Series series;
    if (!fill(*store, series))
        return Status::NothingThere;
    if (!series.AppendTo(call.reply, form))
        return Status::NoImage;
    // Reached only once the reply holds the data, so refused and empty requests leave no entry
    // here. The time is that of the newest bubble in the series.
    AuditLog(AuditEvent::UserReadData, {call.GetUserName(), m_collectors.GetCollectorName(guid), series.GetTime()});
    return Status::Done;
}

// The arguments are taken from the request one after another, so the order of these reads is part
// of the protocol. OnGetReference has the direction before the form, here it comes after.
Status CQVSockServer::OnGetDate(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const uint64_t date = call.in.U64();
    const Form form = call.ReadForm(Form::Intermediate);
    const int32_t direction = call.ReadInt(-1);
    QV_LOG_COMMAND(call, "guid=%s, type=%d, date=%s, direction=%d", guid.ToString().c_str(), static_cast<int>(form),
                   FormatCommandDate(date).c_str(), direction);
    return Navigate(call, guid, form, [&](auto& store, auto& series) { return store.PushAt(date, direction, series).IsValid(); });
}

Status CQVSockServer::OnGetNeighbour(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const CQVGUID bubble = call.in.GUID();
    const Form form = call.ReadForm(Form::Intermediate);
    QV_LOG_COMMAND(call, "guid=%s, type=%d, ref=%s", guid.ToString().c_str(), static_cast<int>(form), bubble.ToString().c_str());
    return Navigate(call, guid, form, [&](auto& store, auto& series) {
        // One handler serves both commands; anything but GetNext goes backwards.
        return call.control.command == BubbleCommand::GetNext ? store.PushNextAfter(bubble, series)
                                                              : store.PushPreviousBefore(bubble, series);
    });
}

Status CQVSockServer::OnGetReference(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const uint64_t date = call.in.U64();
    const int32_t direction = call.in.I32();
    const Form form = call.ReadForm(Form::Intermediate);
    QV_LOG_COMMAND(call, "guid=%s, type=%d, date=%s, sens=%d", guid.ToString().c_str(), static_cast<int>(form),
                   FormatCommandDate(date).c_str(), direction);
    return Navigate(call, guid, form, [&](auto& store, auto& series) {
        CQVBubble reference;
        const bool found = store.SearchReference(date, direction, reference).IsValid();
        // Added even when nothing was found, which does no harm: Navigate does not read the series
        // after a false.
        series.Add(reference);
        return found;
    });
}

Status CQVSockServer::OnSearchText(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const uint64_t date = call.in.U64();
    const int32_t direction = call.in.I32();
    const std::string text = call.ReadText();
    QV_LOG_COMMAND(call, "guid=%s, date=%s, sens=%d, mask='%s'", guid.ToString().c_str(), FormatCommandDate(date).c_str(),
                   direction, text.c_str());
    // Must precede the search, since an empty text matches the first bubble examined, and a
    // request that could not be read would seem to succeed.
    if (call.IsMalformed())
        return Status::NothingThere;
    const Recording recording = ConsultRecording(call, guid);
    if (!recording.store)
        return recording.refusal;

    const bool referencesOnly = call.control.command == BubbleCommand::GetReferenceWithMask;
    // Both searches have the same signature, so the command selects the function and the call is
    // shared.
    const TSearchResult result = (referencesOnly ? FindTextInReferences : FindText)(*recording.store, date, direction, text);
    if (result.status != Status::Done)
        return ReportFailedSearch(call, result);
    // Quality sends the bubbles without conversion to JPEG. A matching reference is sent by
    // itself; for a plain match the store is asked again by GUID, to fill the series for that
    // bubble.
    return Navigate(call, guid, Form::Quality, [&](auto& store, auto& series) {
        if (referencesOnly)
            series.Add(result.bubble);
        return referencesOnly || store.PushByGUID(result.bubble.GetBubbleGUID(), series);
    });
}

// Searches one recording to find a place in another: the motion index belongs to the detection
// object, and the time of the match there is then looked up in the recording the client named.
Status CQVSockServer::OnGetEvent(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    const uint64_t date = call.in.U64();
    const CQVMask mask = call.ReadMask();
    // Only the low eight bits are kept, so 300 becomes 44.
    const auto level = static_cast<uint8_t>(call.in.U32());
    const Form form = call.ReadForm(Form::Intermediate);
    QV_LOG_COMMAND(call, "guid=%s, type=%d, date=%s, level=%d", guid.ToString().c_str(), static_cast<int>(form),
                   FormatCommandDate(date).c_str(), level);
    if (mask.IsEmpty())
        return Status::NothingThere;
    // Tested on the client's GUID before the detection is looked up; the index itself is opened
    // through FindRecording, without a right of its own.
    if (!call.Allows(Right::Consultation, guid))
        return Status::NoRight;
    const CQVObject* detection = m_collectors.FindAnalysis(guid, CollectorKind::MotionDetection);
    if (!detection)
        return Status::NotFound;
    const auto [index, refusal] = FindRecording(detection->GetGUID());
    if (!index)
        return refusal;

    const int32_t direction = call.control.command == BubbleCommand::GetNextEvent ? 1 : -1;
    const TSearchResult result = FindActivity(*index, date, direction, mask, level);
    if (result.status != Status::Done)
        return ReportFailedSearch(call, result);
    // Without this test Navigate would answer NotFound or NotBuilt; after a successful search the
    // client is told NothingThere instead.
    if (!FindRecording(guid).store)
        return Status::NothingThere;
    return Navigate(call, guid, form, [&](auto& store, auto& series) {
        return store.PushAt(result.bubble.GetTime(), direction, series).IsValid();
    });
}

Status CQVSockServer::OnGetGraphEvents(CommandCall& call)
{
    const CQVGUID guid = call.in.GUID();
    // Braces evaluate their items from left to right, which the reads depend on: begin, end, mask,
    // text. Parentheses would not guarantee that order.
    const TGraphRequest request{call.in.U64(), call.in.U64(), call.ReadMask(), call.ReadText()};
    QV_LOG_COMMAND(call, "guid=%s, begin=%s, end=%s", guid.ToString().c_str(), FormatCommandDate(request.begin).c_str(),
                   FormatCommandDate(request.end).c_str());
    if (!call.Allows(Right::Consultation, guid))
        return Status::NoRight;
    const CQVObject* detection = m_collectors.FindAnalysis(guid, CollectorKind::MotionDetection);
    // A source with motion detection is graphed by its motion, even if it would also qualify as
    // another kind.
    const std::optional<GraphSource> source = detection ? GraphSource::Motion : IdentifyEventSource(m_collectors, guid);
    if (!source)
        return Status::NotFound;
    // The mask matters to motion alone; the other sources may leave it empty.
    if (detection && request.mask.IsEmpty())
        return Status::NothingThere;
    const auto [store, refusal] = FindRecording(detection ? detection->GetGUID() : guid);
    if (!store)
        return refusal;
    const std::optional<TGraph> graph = ScanGraph(*store, *source, request);
    if (!graph)
        return Status::NothingThere;

    // The reply holds the beginning, the date reached and the count, then a time and a value for
    // each point. When the date reached is before the requested end, the budget ran out and the
    // client can ask again from there.
    call.out.U64(request.begin).U64(graph->reached).U32(graph->points.size());
    for (const auto& [time, value] : graph->points)
        call.out.U64(time).I64(value);
    AuditLog(AuditEvent::UserReadEventGraph,
             {call.GetUserName(), m_collectors.GetCollectorName(guid), request.begin, graph->reached});
    return Status::Done;
}
