// The server's exports (docs/formats/exports.md): a captioned image, a folder of recordings, or a CSV file of events. The manager
// starts them, lists them, lends their files out, removes them, and finds those of earlier runs in its folder.
//
// The application owns it. Any thread may use it; video and text exports are written by a thread of their own.
// Lock order: the manager's mutex, then a job's state (a leaf) or the locks of the stores (checked, OrderedMutex.h).
#pragma once

#include "Bubble/Collector.h"
#include "Export/ExportTypes.h"
#include "System/Thread/OrderedMutex.h"

#include <span>

class CQVBubbleStoreManager;
class CQVJpeg;
class CQVUserRights;

class CQVBubbleExportManager : public CQVObject
{
public:
    class CQVExport;
    class CQVCopyExport;
    class CQVImageExport;
    class CQVVideoExport;
    class CQVTextExport;

    CQVBubbleExportManager();
    ~CQVBubbleExportManager() override;

    std::string_view GetClassName() const override { return "CQVBubbleExportManager"; }

    // False when the folder cannot be made. The store manager must last until Stop, which interrupts what is running.
    bool Start(std::string_view folder, CQVBubbleStoreManager& stores);
    void Stop();
    std::string GetPath() const; // with a trailing '/'; empty before the first start

    // The collectors give the exported streams their names and types.
    void AddCollector(const RT_COLLECTOR& collector);
    void RemoveAllCollectors();

    // Written as "player.exe" into every finished video export. There is none unless it is set.
    void SetPlayer(ByteSpan program);

    // Each answers the export's GUID, or nothing when it is refused. An image is written before the call returns; `jpeg` gets a
    // copy of it and `path` its full name.
    std::optional<CQVGUID> StartImageExport(std::string_view name, const CQVBubble& bitmap, CQVJpeg* jpeg = nullptr,
                                            std::string* path = nullptr);
    std::optional<CQVGUID> StartVideoExport(std::string_view folder, std::string_view name, uint64_t begin, uint64_t end,
                                            std::span<const TExportStream> streams);
    std::optional<CQVGUID> StartTextExport(std::string_view folder, std::string_view name, uint64_t begin, uint64_t end,
                                           std::span<const TExportStream> streams);

    // The two above write wherever they are told. A folder that comes from a remote client must pass this test first: it is the
    // manager's own, or one of the disks that were offered to that client.
    [[nodiscard]] bool AcceptsClientFolder(std::string_view folder, std::span<const std::string> offeredDisks) const;

    std::vector<RT_EXPORT_STATE> ListExports(const CQVUserRights& user) const; // those that the user may access
    std::optional<std::vector<RT_FILE_ITEM>> ListExportFiles(CQVGUID exportGUID) const;
    std::optional<RT_FILE_ITEM> GetExportFile(CQVGUID fileGUID) const;

    // Whether the export, or the export that holds the file, exists and is open to the user.
    [[nodiscard]] bool CanAccessExport(const CQVUserRights& user, CQVGUID exportGUID) const;
    [[nodiscard]] bool CanAccessFile(const CQVUserRights& user, CQVGUID fileGUID) const;
    // The same for a file that lies right in the manager's folder, by its name: nothing when it is no export of the manager.
    [[nodiscard]] std::optional<bool> CanAccessFileNamed(const CQVUserRights& user, std::string_view fileName) const;

    // Around a download. An export cannot be removed while one of its files is in use.
    void AddFileUse(CQVGUID fileGUID);
    void ReleaseFileUse(CQVGUID fileGUID);
    bool RemoveExport(CQVGUID exportGUID);

private:
    enum class Form
    {
        Video,
        Text
    };

    // What the manager's mutex guards.
    struct State
    {
        void LoadExports();
        TExportation::TStream Describe(Form form, const TExportStream& stream) const;
        CQVExport* FindJob(CQVGUID exportGUID) const;
        CQVExport* FindJobOfFile(CQVGUID fileGUID) const;

        std::string folder;
        CQVBubbleStoreManager* stores = nullptr;
        CQVBuffer player;
        std::vector<RT_COLLECTOR> collectors;
        std::vector<std::unique_ptr<CQVExport>> jobs;
    };

    std::optional<CQVGUID> StartCopy(Form form, std::string_view folder, std::string_view name, uint64_t begin, uint64_t end,
                                     std::span<const TExportStream> streams);

    Guarded<State, LockLevel::ExportManager> m_state;
};
