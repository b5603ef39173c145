#include "Export/QVVideoExport.h"

#include "Export/ExportText.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/PathText.h"
#include "System/Text/Text.h"
#include "platform/File.h"

using CQVVideoExport = CQVBubbleExportManager::CQVVideoExport;

CQVVideoExport::CQVVideoExport(ByteSpan player) : CQVCopyExport("CQVBubbleExportManager::CQVVideoExport", ""), m_player(player) {}

std::vector<RT_FILE_ITEM> CQVVideoExport::ListFiles() const
{
    const size_t folderLength = NormalizeDirectoryPath(GetFullPath()).size();
    std::vector<RT_FILE_ITEM> items;
    for (const CQVExportFile& file : m_exportation.ListFiles())
        items.push_back(
            {file.guid, ReplaceAll(file.path.substr(folderLength), "/", "\\"), static_cast<int64_t>(file.size), file.path});
    return items;
}

std::optional<TExportation> CQVVideoExport::LoadOutput()
{
    return m_exportation.Load(GetFullPath()) ? std::optional(m_exportation.GetDescription()) : std::nullopt;
}

// A description that is there but is no whole XML of an export, as opposed to one that is whole and refused.
bool CQVVideoExport::HasDamagedDescription() const
{
    const std::string path = JoinPath(GetFullPath(), "description.xml");
    if (!FileExists(path))
        return false;
    const auto bytes = platform::ReadWholeFile(ToNative(path), size_t{4} << 20);
    return !bytes || !HoldsExportation(*bytes);
}

void CQVVideoExport::RemoveOutput()
{
    DeleteDirectoryTree(GetFullPath());
}

// The description is written at once, so that even a crash leaves a folder that can be listed and removed.
int CQVVideoExport::OpenOutput()
{
    if (!MakeDirectory(GetFullPath()))
        return platform::LastError() != 0 ? platform::LastError() : EIO;
    m_exportation.Create(GetFullPath(), GetDescription());
    return m_exportation.Close();
}

int CQVVideoExport::WriteBubble(const TSource& source, const CQVBubble& bubble)
{
    m_exportation.Write(source.streamGUID, bubble);
    m_exportation.Maintain(source.streamGUID);
    m_bytesCopied += bubble.GetSerializedSize();
    return m_exportation.GetWriteError(source.streamGUID).value_or(0);
}

int CQVVideoExport::CloseOutput(bool complete)
{
    int error = m_exportation.Close();
    for (const TExportation::TStream& stream : GetDescription().streams)
        error = m_exportation.GetWriteError(stream.streamGUID).value_or(error);

    // The recordings are whole without the player.
    if (complete && error == 0 && !m_player.IsEmpty() && !m_player.SaveToFile(JoinPath(GetFullPath(), "player.exe")))
        QV_WARNING("storage", "write player at '%s' failed", GetFullPath().c_str());
    m_player.Reset();
    m_bytesCopied = 0;
    return error;
}
