/*
 * Collects JPEG files from a folder on the local disk or an FTP server, through one storage
 * interface, and hands each to a callback once it seems complete. A listing updates the record
 * kept for each name; ReadNext then walks the records in name order and leaves the chosen picture
 * in the shared buffer m_picture, which is published and then discarded. A file that cannot be
 * deleted stays on record with a hash of its content, so that it is not published twice. List must
 * be called repeatedly, because a picture is considered only after two listings agree on its size.
 */
#include "Periphs/Videos/PictureDrop.h"

#include "Network/Protocols/FTP/QVFTPClient.h"
#include "System/IO/Files.h"
#include "System/IO/QVFindFile.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Thread/QVThread.h"
#include "Video/Codecs/JpegMarkers.h"
#include "platform/FileSystem.h"

namespace
{

constexpr std::string_view kPicturePattern = "*.jpg";
constexpr uint32_t kSpentLookPeriodMs = 1000;

class LocalStorage : public PictureStorage
{
public:
    // This version always returns a list, if need be an empty one; only the remote version can
    // report failure.
    std::optional<std::vector<Entry>> ListPictures(const std::string& folder) override
    {
        std::vector<Entry> entries;
        for (FoundFile& found : FindFiles(folder, kPicturePattern))
        {
            const auto info = platform::GetFileInfo(ToNative(JoinPath(folder, found.name)));
            if (info && info->kind == platform::FileKind::Regular)
                entries.push_back({std::move(found.name), static_cast<uint64_t>(info->size)});
        }
        return entries;
    }

    void CreateFolder(const std::string& folder) override
    {
        if (!IsDirectory(folder))
            MakeDirectory(folder);
    }

    bool Rename(const std::string& from, const std::string& to) override { return MoveFileTo(from, to); }
    bool Read(const std::string& path, CQVBuffer& content) override { return content.LoadFromFile(path); }
    bool Remove(const std::string& path) override { return RemoveFile(path); }
};

class RemoteStorage : public PictureStorage
{
public:
    explicit RemoteStorage(CQVFTPClient& client) : m_client(client) {}

    std::optional<std::vector<Entry>> ListPictures(const std::string& folder) override
    {
        auto listing = m_client.ListFiles(JoinPath(folder, kPicturePattern));
        // A failed listing must differ from an empty one: on nullopt PictureFolder::List returns
        // before it touches its records, so what it has learnt about sizes and spent files is
        // kept.
        if (!listing)
            return std::nullopt;
        std::vector<Entry> entries;
        for (CQVFTPClient::TFindData& found : *listing)
        {
            if (!found.isDirectory)
                entries.push_back({std::move(found.name), found.size});
        }
        return entries;
    }

    void CreateFolder(const std::string& folder) override { m_client.CreateDirectory(folder); }
    bool Rename(const std::string& from, const std::string& to) override { return m_client.RenameFile(from, to); }
    bool Read(const std::string& path, CQVBuffer& content) override { return m_client.Download(path, content); }
    bool Remove(const std::string& path) override { return m_client.DeleteFile(path); }

private:
    CQVFTPClient& m_client;
};

// A listed name goes into commands: it must neither leave the folder nor end the line.
bool IsPlainName(std::string_view name)
{
    return name.find_first_of("/\\\r\n") == std::string_view::npos;
}

} // namespace

std::unique_ptr<PictureStorage> PictureStorage::MakeLocal()
{
    return std::make_unique<LocalStorage>();
}

std::unique_ptr<PictureStorage> PictureStorage::MakeRemote(CQVFTPClient& client)
{
    return std::make_unique<RemoteStorage>(client);
}

void PictureFolder::Create()
{
    if (!m_path.empty())
        m_storage.CreateFolder(m_path);
}

bool PictureFolder::List()
{
    if (m_path.empty())
        return true;
    const auto entries = m_storage.ListPictures(m_path);
    if (!entries)
        return false;

    // The records are rebuilt from the new listing, and one is carried over only if its size is
    // unchanged. A file listed with 40,000 bytes and then 52,000 gets a fresh record; if the third
    // listing says 52,000 again, sizeHolds becomes true. A spent file whose size changes loses its
    // hash in the same way, and so counts as a new picture.
    Files before = std::exchange(m_files, {});
    for (const PictureStorage::Entry& entry : *entries)
    {
        if (!IsPlainName(entry.name))
            continue;
        File& file = m_files[entry.name];
        if (const auto known = before.extract(entry.name); known && known.mapped().listedSize == entry.size)
        {
            file = known.mapped();
            file.sizeHolds = true;
        }
        file.listedSize = entry.size;
    }

    // No listing shows those that bear a temporary name.
    std::erase_if(before, [](const auto& known) { return known.second.temporaryName.empty(); });
    // A temporary name is a bare number and does not match the pattern, so these records would be
    // lost with the files still in the folder.
    m_files.merge(before);
    return true;
}

bool PictureFolder::HasPicture()
{
    return ReadNext() != m_files.end();
}

bool PictureFolder::TakeNext(const std::function<void(ByteSpan)>& publish)
{
    const auto next = ReadNext();
    if (next == m_files.end())
        return false;
    // The callback sees the bytes of m_picture itself, which the next read overwrites, so it must
    // copy what it wants to keep. It runs before Discard, which may need the same content for the
    // hash.
    publish(m_picture);
    Discard(next);
    return true;
}

void PictureFolder::Purge()
{
    if (!List())
        return;
    for (auto position = m_files.begin(); position != m_files.end() && !CQVThread::IsCurrentStopRequested();)
    {
        // Emptying the buffer tells Discard that this file has not been read; otherwise a file
        // that resists deletion would be given the hash of an earlier picture.
        m_picture.Clear();
        // The iterator moves on before the call, because Discard may erase the element it is
        // given.
        Discard(position++);
    }
}

// An upload under way holds back the pictures after it, to keep their order, but only until it has settled. One that still cannot
// be read then, or is empty, would stay for ever: it goes, with a warning.
PictureFolder::Files::iterator PictureFolder::ReadNext()
{
    for (auto position = m_files.begin(); position != m_files.end();)
    {
        auto& [name, file] = *position;
        if (IsStillSpent(name, file))
        {
            ++position;
            continue;
        }
        // The size is tested first, so a file that may still be growing is neither renamed nor
        // read.
        if (file.sizeHolds && ReadIfWhole(name, file))
            return position;
        if (!file.settled.IsExpired())
            break;
        // The file has had its time but no read has failed, for instance because its rename is
        // refused. It keeps its place for a later pass and no longer blocks those after it.
        if (!file.unreadable)
        {
            ++position;
            continue;
        }
        QV_WARNING("stream", "picture '%s' cannot be read or is empty : it is removed", GetPath(name, file).c_str());
        m_picture.Clear();
        Discard(position++);
    }
    return m_files.end();
}

bool PictureFolder::ReadIfWhole(const std::string& name, File& file)
{
    if (!IsReleased(name, file))
        return false;
    file.unreadable = !m_storage.Read(GetPath(name, file), m_picture) || m_picture.IsEmpty();
    if (file.unreadable)
        return false;
    // A read that gives another size than the last one restarts the wait. A file without the end
    // marker is thus accepted only when it has kept the same read size for kSettleMs, while one
    // that ends with the marker is accepted at once.
    if (std::exchange(file.readSize, m_picture.GetSize()) != m_picture.GetSize())
        file.settled.Restart();
    return m_picture.GetText().ends_with(jpeg::kEndOfImageBytes) || file.settled.IsExpired();
}

// Some servers and shares refuse to rename a file that is still open.
bool PictureFolder::IsReleased(const std::string& name, File& file)
{
    if (!file.temporaryName.empty())
        return true;
    const std::string temporaryName = FormatUInt32(Random32());
    const std::string own = JoinPath(m_path, name);
    const std::string temporary = JoinPath(m_path, temporaryName);
    if (!m_storage.Rename(own, temporary))
        return false;
    if (!m_storage.Rename(temporary, own))
        file.temporaryName = temporaryName;
    return true;
}

// The size cannot tell that a camera wrote a new picture under the same name, so the content is looked at now and then.
bool PictureFolder::IsStillSpent(const std::string& name, File& file)
{
    // The conditions run from cheap to costly, so the file is read at most once per
    // kSpentLookPeriodMs. A failed read leaves it spent; only content with a different hash makes
    // it a picture to publish again, after a new wait.
    if (file.spentHash && file.nextLook.IsExpiredRestart() && m_storage.Read(GetPath(name, file), m_picture) &&
        HashPicture() != *file.spentHash)
    {
        file.spentHash.reset();
        file.settled.Restart();
    }
    return file.spentHash.has_value();
}

// m_picture holds the file's content, or nothing when it has not been read.
void PictureFolder::Discard(Files::iterator position)
{
    auto& [name, file] = *position;
    const std::string path = GetPath(name, file);
    // A file under a temporary name is forgotten even if its deletion fails, since no later
    // listing will bring it back. One under its own name would be listed again, so its record
    // stays and gets a hash.
    if (m_storage.Remove(path) || !file.temporaryName.empty())
    {
        m_files.erase(position);
        return;
    }
    if (m_picture.IsEmpty())
        m_storage.Read(path, m_picture);
    file.spentHash = HashPicture();
    file.nextLook.Start(kSpentLookPeriodMs);
}

std::string PictureFolder::GetPath(const std::string& name, const File& file) const
{
    return JoinPath(m_path, file.temporaryName.empty() ? name : file.temporaryName);
}

size_t PictureFolder::HashPicture() const
{
    return std::hash<std::string_view>()(m_picture.GetText());
}
