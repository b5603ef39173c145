// The page of an FTP alert: the trigger of a mail alert, then where the pictures go, how many seconds around the event, at which
// rate, and whether they become an AVI. GUI thread only, while the server is stopped.
#pragma once

#include "Automaton/Gates/QVPorteAlerts.h"
#include "Pages/Automaton/AlertGatePage.h"

class CQVPropPageAlertFTP final : public AlertGatePage<CQVPorteFTPALERT>
{
public:
    static constexpr int64_t kMaxBufferSeconds = 10;

    explicit CQVPropPageAlertFTP(const TLogicModules& modules);

private:
    void FillOwn(const TLogicModules& modules, const CQVPorteFTPALERT& gate) override;
    std::string_view FindOwnRefusal() const override;
    void StoreOwn(CQVPorteFTPALERT& gate) override;

    ObjectChoice m_destination;
    CQVEdit* m_subFolder;
    CQVEdit* m_fileName;
    CQVEdit* m_preBuffer;
    CQVEdit* m_postBuffer;
    CQVComboBox* m_rate;
    QCheckBox* m_makeVideo;
};
