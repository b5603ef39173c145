// Sends one file of an export, a piece at each step. The export cannot be removed for as long as the flux lives.
// QVDataFlux.h has the owners and threads.
#pragma once

#include "Export/ExportTypes.h"
#include "Servers/RealTime/Fluxes/QVDataFlux.h"
#include "System/IO/QVFile.h"

namespace realtime
{

class FileFlux final : public CQVRealTimeServer::CQVDataFlux
{
public:
    FileFlux(std::string user, CQVBubbleExportManager& exports, RT_FILE_ITEM item);
    ~FileFlux() override;

    void AuditEnd() const override {}
    bool SendStep(const Sink& send) override;

private:
    enum class State
    {
        Open,
        Read,
        Close,
        Ended
    };

    CQVBubbleExportManager& m_exports;
    const RT_FILE_ITEM m_item;
    CQVFile m_file;
    State m_state = State::Open;
};

} // namespace realtime
