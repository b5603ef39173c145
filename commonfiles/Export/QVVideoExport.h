// Copies recordings as they are into a folder that a client can take away and play. QVCopyExport.h has the threads and locks.
#pragma once

#include "Export/QVCopyExport.h"
#include "Export/QVExportation.h"

class CQVBubbleExportManager::CQVVideoExport final : public CQVCopyExport
{
public:
    explicit CQVVideoExport(ByteSpan player = {});

    std::vector<RT_FILE_ITEM> ListFiles() const override;

private:
    std::string GetReportedPath() const override { return GetFullPath() + "/"; }
    std::optional<TExportation> LoadOutput() override;
    bool HasDamagedDescription() const override;
    uint64_t GetOutputSize() const override { return std::max(m_exportation.GetSize(), m_bytesCopied); }
    void RemoveOutput() override;
    int OpenOutput() override;
    int WriteBubble(const TSource& source, const CQVBubble& bubble) override;
    int CloseOutput(bool complete) override;

    CQVBuffer m_player;
    CQVExportation m_exportation;
    uint64_t m_bytesCopied = 0; // stands for the size until the files are closed
};
