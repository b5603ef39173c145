#include "Export/QVExportation.h"

#include "Export/ExportText.h"
#include "System/NativeText.h"
#include "platform/File.h"

namespace
{

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
constexpr uint32_t kFileSizeLimit = 1U << 31;
constexpr size_t kMaxDescriptionSize = 4 << 20;

} // namespace

void CQVExportation::Reset(std::string_view folder)
{
    Close();
    m_stores.clear();
    m_folder = folder;
    m_description = {};
    m_descriptionSize = 0;
    m_writing = m_changed = false;
}

void CQVExportation::Create(std::string_view folder, const TExportation& description)
{
    Reset(folder);
    m_description = description;
    m_writing = m_changed = true;
    AddStores();
}

bool CQVExportation::Load(std::string_view folder)
{
    Reset(folder);
    const auto bytes = platform::ReadWholeFile(ToNative(GetDescriptionPath()), kMaxDescriptionSize);
    const auto description = bytes ? ParseExportation(TextFromUtf8(*bytes)) : std::nullopt;
    if (!description)
        return false;
    m_description = *description;
    m_descriptionSize = bytes->size();
    AddStores();
    for (const auto& store : m_stores)
        store->BuildCatalogue();
    return true;
}

void CQVExportation::AddStores()
{
    for (const TExportation::TStream& stream : m_description.streams)
    {
        if (FindStream(stream.streamGUID))
            continue;
        const std::string folder = JoinPath(JoinPath(m_folder, stream.type), stream.streamGUID.ToString());
        CQVBubbleFilterStoreData& store = *m_stores.emplace_back(std::make_unique<CQVBubbleFilterStoreData>());
        store.SetPaths(stream.streamGUID, folder, folder, false);
        store.SetFileSizeLimit(kFileSizeLimit);
        store.SetFilePeriod(0);
    }
}

int CQVExportation::Close()
{
    for (const auto& store : m_stores)
        store->CloseAndSealCurrentFile();
    if (!m_writing || !std::exchange(m_changed, false))
        return 0;
    const std::string bytes = std::string(kDeclaration) + TextToUtf8(FormatExportation(m_description, "", GetSize()));
    if (!platform::WriteFileAtomically(ToNative(GetDescriptionPath()), bytes))
        return platform::LastError() != 0 ? platform::LastError() : EIO;
    m_descriptionSize = bytes.size();
    return 0;
}

std::string CQVExportation::GetDescriptionPath() const
{
    return JoinPath(m_folder, "description.xml");
}

uint64_t CQVExportation::GetSize() const
{
    uint64_t size = m_descriptionSize;
    for (const auto& store : m_stores)
        size += store->GetRange().value_or(TStoreRange()).size;
    return size;
}

std::vector<CQVExportFile> CQVExportation::ListFiles() const
{
    std::vector<CQVExportFile> files;
    if (!m_description.guid.IsNull())
        files.push_back({m_description.guid, GetDescriptionPath(), m_descriptionSize});
    for (const auto& store : m_stores)
        std::ranges::move(store->ListFiles(), std::back_inserter(files));
    return files;
}

CQVBubbleFilterStore* CQVExportation::FindStream(CQVGUID streamGUID) const
{
    const auto found = std::ranges::find(m_stores, streamGUID, &CQVBubbleFilterStore::GetStreamGUID);
    return found != m_stores.end() ? found->get() : nullptr;
}

void CQVExportation::Write(CQVGUID streamGUID, const CQVBubble& bubble)
{
    if (CQVBubbleFilterStore* store = FindStream(streamGUID))
    {
        store->Write(bubble);
        m_changed = true;
    }
}

void CQVExportation::Maintain(CQVGUID streamGUID)
{
    if (CQVBubbleFilterStore* store = FindStream(streamGUID))
        store->Maintain();
}

std::optional<int> CQVExportation::GetWriteError(CQVGUID streamGUID)
{
    CQVBubbleFilterStore* store = FindStream(streamGUID);
    return store ? store->TakeWriteError() : std::nullopt;
}
