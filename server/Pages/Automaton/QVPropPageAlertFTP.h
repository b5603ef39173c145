// The page of an FTP alert: the trigger of a mail alert, then where the pictures go, how many seconds around the event, at which
// rate, and whether they become an AVI. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/Automaton/AlertFields.h"

class CQVPorteFTPALERT;

class CQVPropPageAlertFTP final : public CQVMyPropertyPage
{
public:
    static constexpr int64_t kMaxBufferSeconds = 10;

    CQVPropPageAlertFTP();

    void SetObject(const CQVTreeObject& node) override;
    bool Apply(bool write) override;
    bool Delete(CQVObject* object) override;

private:
    void Fill();
    std::string_view FindRefusal() const; // empty when all is well
    bool Store();

    CQVPorteFTPALERT* m_gate = nullptr;
    CQVEdit* m_name;
    AlertTriggerFields m_trigger;
    ObjectChoice m_destination;
    CQVEdit* m_subFolder;
    CQVEdit* m_fileName;
    CQVEdit* m_preBuffer;
    CQVEdit* m_postBuffer;
    CQVComboBox* m_rate;
    QCheckBox* m_makeVideo;
};
