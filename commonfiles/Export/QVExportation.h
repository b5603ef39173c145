// The folder of a video export as a whole: "description.xml" and one data store a stream (docs/formats/exports.md).
// Its job owns it. One thread at a time writes through it; between Create or Load and the next of them, any thread may ask for
// its size and its files.
#pragma once

#include "Export/ExportTypes.h"
#include "Store/QVBubbleFilterStoreData.h"

using CQVExportFile = TStoreFileInfo;

class CQVExportation : public CQVObject
{
public:
    ~CQVExportation() override { Close(); }

    std::string_view GetClassName() const override { return "CQVExportation"; }

    // A folder that cannot be made shows as a write error, and when the description is written.
    void Create(std::string_view folder, const TExportation& description);
    [[nodiscard]] bool Load(std::string_view folder);

    // Closes the current file of every store. After Create it also writes the description, and answers 0 or its errno.
    // Writing may go on afterwards.
    int Close();

    const TExportation& GetDescription() const { return m_description; }
    uint64_t GetSize() const; // of the description and the closed files
    std::vector<CQVExportFile> ListFiles() const;
    CQVBubbleFilterStore* FindStream(CQVGUID streamGUID) const;

    // These do nothing for a stream that is not in the description.
    void Write(CQVGUID streamGUID, const CQVBubble& bubble);
    void Maintain(CQVGUID streamGUID);
    std::optional<int> GetWriteError(CQVGUID streamGUID); // an errno, once

private:
    void Reset(std::string_view folder);
    void AddStores();
    std::string GetDescriptionPath() const;

    bool m_writing = false;
    bool m_changed = false; // since the description was written
    std::string m_folder;
    TExportation m_description;
    std::atomic<uint64_t> m_descriptionSize{0};
    std::vector<std::unique_ptr<CQVBubbleFilterStoreData>> m_stores;
};
