// One export of the manager's list. The base is an export of a single file, whose GUID is the export's.
//
// The manager owns it and calls it under its own mutex, which also guards the use count. The place and the description never
// change once the job is listed. The state has a lock of its own, a leaf, because a job's thread writes it.
#pragma once

#include "Export/QVBubbleExportManager.h"

class CQVBubbleExportManager::CQVExport : public CQVObject
{
public:
    // Takes over an export of an earlier run.
    [[nodiscard]] virtual bool Load(std::string_view folder, std::string_view name) = 0;

    CQVGUID GetExportGUID() const { return m_description.guid; }
    RT_EXPORT_STATE GetState() const;
    bool CanAccess(const CQVUserRights& user) const;
    bool LiesAt(std::string_view folder, std::string_view name) const { return m_folder == folder && m_fileName == name; }

    virtual std::vector<RT_FILE_ITEM> ListFiles() const; // with their paths
    std::optional<RT_FILE_ITEM> GetFile(CQVGUID fileGUID) const;

    void AddUse() { ++m_uses; }
    void ReleaseUse() { m_uses -= m_uses > 0; }

    [[nodiscard]] bool Delete(); // refused while a file is in use

protected:
    virtual void DeleteOutput();

    void SetPlace(std::string_view folder, std::string_view name);
    void ChoosePlace(std::string_view folder, std::string_view title, std::string_view extension); // one that is not taken
    const std::string& GetFolder() const { return m_folder; }
    const std::string& GetFileName() const { return m_fileName; }
    std::string GetFullPath() const { return m_folder + m_fileName; }
    virtual std::string GetReportedPath() const { return GetFullPath(); }

    // For an export of an earlier run whose description is damaged: it is listed under the name that it has on disk, with a write
    // fault and no file to lend out, so that it can be seen and removed. Only an administrator sees it.
    void ListAsDamaged(uint64_t size);

    void SetDescription(const TExportation& description) { m_description = description; }
    const TExportation& GetDescription() const { return m_description; }
    void Report(ExportStatus status, int32_t progress, uint64_t size);

private:
    std::string m_folder;
    std::string m_fileName;
    TExportation m_description;
    int m_uses = 0;
    bool m_damaged = false;

    mutable std::mutex m_stateMutex;
    ExportStatus m_status = ExportStatus::Running;
    int32_t m_progress = 0;
    uint64_t m_size = 0;
};
