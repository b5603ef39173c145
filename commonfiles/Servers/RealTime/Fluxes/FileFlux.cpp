/*
 * Turns an exported file into a start piece with name and size, data pieces, and an end piece, one
 * for each call of SendStep. The state moves from Open through Read and Close to Ended, after
 * which a step sends nothing.
 */
#include "Servers/RealTime/Fluxes/FileFlux.h"

#include "Bubble/Typed/QVBubbleRecords.h"
#include "Export/QVBubbleExportManager.h"

namespace realtime
{
namespace
{

constexpr size_t kPieceSize = 2 * 1024 * 1024;

} // namespace

FileFlux::FileFlux(std::string user, CQVBubbleExportManager& exports, RT_FILE_ITEM item)
    : CQVDataFlux({std::move(user), item.name}), m_exports(exports), m_item(std::move(item))
{
    // Paired with the release in the destructor, so the use lasts exactly as long as the object.
    m_exports.AddFileUse(m_item.guid);
}

FileFlux::~FileFlux()
{
    m_exports.ReleaseFileUse(m_item.guid);
}

bool FileFlux::SendStep(const Sink& send)
{
    if (m_state == State::Open && !m_file.Open(m_item.path))
        m_state = State::Ended;
    if (m_state == State::Ended)
        return false;

    CQVBubbleFile piece;
    piece.Stamp(m_item.guid);
    if (m_state == State::Open)
    {
        AuditLog(AuditEvent::UserExportFile, {GetNames().user, m_item.name});
        piece.SetFileStart(m_item.name, m_item.size);
        m_state = State::Read;
    }
    else if (m_state == State::Read)
    {
        CQVBuffer bytes(kPieceSize);
        const size_t count = m_file.Read(bytes);
        piece.SetFileData(bytes.GetSpan(0, count));
        // A short read marks the end of the file. A file of 4 MiB gives two full pieces and an
        // empty third one before the end piece.
        m_state = count < kPieceSize ? State::Close : State::Read;
    }
    else
    {
        m_file.Close();
        piece.SetFileEnd();
        m_state = State::Ended;
    }
    send(GetChannel(), piece);
    return true;
}

} // namespace realtime
