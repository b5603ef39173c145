#include "Export/QVExport.h"

#include "Site/QVUserRights.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/PathText.h"
#include "System/Text/Text.h"

using CQVExport = CQVBubbleExportManager::CQVExport;

void CQVExport::SetPlace(std::string_view folder, std::string_view name)
{
    m_folder = NormalizeDirectoryPath(folder);
    m_fileName = name;
}

void CQVExport::ChoosePlace(std::string_view folder, std::string_view title, std::string_view extension)
{
    const std::string safeTitle(Trim(ReplaceFileNameChars(Trim(title), ' ')));
    SetPlace(folder, safeTitle + std::string(extension));
    for (int number = 2; m_fileName.empty() || FileExists(GetFullPath()); ++number)
        m_fileName = safeTitle + "_" + std::to_string(number) + std::string(extension);
}

void CQVExport::Report(ExportStatus status, int32_t progress, uint64_t size)
{
    const std::lock_guard lock(m_stateMutex);
    m_status = status;
    m_progress = progress;
    m_size = size;
}

void CQVExport::ListAsDamaged(uint64_t size)
{
    QV_WARNING("storage", "export '%s' has a damaged description : it is listed as damaged", GetFullPath().c_str());
    m_damaged = true;
    SetDescription({NewGUID(), GetCurrentFileTime(), m_fileName, 0, 0, {}});
    Report(ExportStatus::WriteFault, 0, size);
}

RT_EXPORT_STATE CQVExport::GetState() const
{
    const std::lock_guard lock(m_stateMutex);
    return {.guid = m_description.guid,
            .name = m_description.name,
            .size = static_cast<int64_t>(m_size),
            .status = m_status,
            .progress = m_progress,
            .path = GetReportedPath(),
            .date = m_description.date,
            .begin = m_description.begin,
            .end = m_description.end};
}

// An export that names no stream, as a damaged description may, is nobody's to see but the administrators'.
bool CQVExport::CanAccess(const CQVUserRights& user) const
{
    const auto mayExport = [&](const TExportation::TStream& stream) {
        return user.HasRight(stream.streamGUID, Right::Exportation);
    };
    return user.IsRoot() || (!m_description.streams.empty() && std::ranges::all_of(m_description.streams, mayExport));
}

std::vector<RT_FILE_ITEM> CQVExport::ListFiles() const
{
    if (m_damaged)
        return {};
    return {{GetExportGUID(), m_fileName, GetState().size, GetFullPath()}};
}

std::optional<RT_FILE_ITEM> CQVExport::GetFile(CQVGUID fileGUID) const
{
    const std::vector<RT_FILE_ITEM> files = ListFiles();
    const auto found = std::ranges::find(files, fileGUID, &RT_FILE_ITEM::guid);
    return found != files.end() ? std::optional(*found) : std::nullopt;
}

bool CQVExport::Delete()
{
    if (m_uses > 0)
        return false;
    DeleteOutput();
    return true;
}

void CQVExport::DeleteOutput()
{
    RemoveFile(GetFullPath());
}
