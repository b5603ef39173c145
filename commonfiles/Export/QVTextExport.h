// Writes recorded events (I/O states, log lines, tickets, plates) as the lines of a CSV file, behind comment lines that describe
// the export. QVCopyExport.h has the threads and locks.
#pragma once

#include "Export/QVCopyExport.h"
#include "System/IO/QVFile.h"

class CQVBubbleExportManager::CQVTextExport final : public CQVCopyExport
{
public:
    CQVTextExport() : CQVCopyExport("CQVBubbleExportManager::CQVTextExport", ".csv") {}

private:
    std::optional<TExportation> LoadOutput() override;
    std::optional<std::string> ReadStart();
    bool HasDamagedDescription() const override { return m_hasDamagedHeader; }
    uint64_t GetOutputSize() const override { return m_fileSize; }
    void RemoveOutput() override;
    int OpenOutput() override;
    int WriteBubble(const TSource& source, const CQVBubble& bubble) override;
    int CloseOutput(bool complete) override;

    std::string FormatLine(std::string_view streamName, const CQVBubble& bubble) const;
    int Append(std::string_view text);
    int GetFileError() const { return m_file.GetLastError() != 0 ? m_file.GetLastError() : EIO; }

    CQVFile m_file;
    uint64_t m_fileSize = 0;
    bool m_hasDamagedHeader = false;
};
