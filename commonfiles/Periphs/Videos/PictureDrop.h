// The places where a camera drops JPEG files, for CQVVideoFTPCamera, which owns them and uses them from its thread.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVTimeout.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CQVFTPClient;

// The local disk or an FTP server.
class PictureStorage
{
public:
    struct Entry
    {
        std::string name;
        uint64_t size = 0; // always 0 on a server that only lists names
    };

    static std::unique_ptr<PictureStorage> MakeLocal();
    static std::unique_ptr<PictureStorage> MakeRemote(CQVFTPClient& client);

    virtual ~PictureStorage() = default;

    virtual std::optional<std::vector<Entry>> ListPictures(const std::string& folder) = 0;
    virtual void CreateFolder(const std::string& folder) = 0;
    virtual bool Rename(const std::string& from, const std::string& to) = 0;
    virtual bool Read(const std::string& path, CQVBuffer& content) = 0;
    virtual bool Remove(const std::string& path) = 0;
};

// One folder. It hands out each picture once, in the order of the names, and never while it is being uploaded: its size must be
// the same in two listings, and it must end like a JPEG file or have stayed as it is for kSettleMs.
class PictureFolder
{
public:
    static constexpr uint32_t kSettleMs = 5000;

    // A folder without a path is always empty.
    PictureFolder(PictureStorage& storage, std::string path) : m_storage(storage), m_path(std::move(path)) {}

    void Create();
    [[nodiscard]] bool List(); // the next two work on the latest listing

    bool HasPicture();
    bool TakeNext(const std::function<void(ByteSpan jpeg)>& publish); // and deletes it
    void Purge();

private:
    struct File
    {
        uint64_t listedSize = 0;
        bool sizeHolds = false;
        size_t readSize = 0;
        CQVTimeout settled{kSettleMs};
        std::string temporaryName; // while it could not be given its own name back
        bool unreadable = false;   // the last read failed, or found nothing

        // For a file that is done with but could not be deleted.
        std::optional<size_t> spentHash;
        CQVTimeout nextLook;
    };
    using Files = std::map<std::string, File>;

    Files::iterator ReadNext();
    bool ReadIfWhole(const std::string& name, File& file);
    bool IsReleased(const std::string& name, File& file);
    bool IsStillSpent(const std::string& name, File& file);
    void Discard(Files::iterator position);
    std::string GetPath(const std::string& name, const File& file) const;
    size_t HashPicture() const;

    PictureStorage& m_storage;
    const std::string m_path;
    Files m_files;
    CQVBuffer m_picture;
};
