// How long, how much and where one kind of record is kept: the server's own limits, or a retention, a size and a folder of its
// own. Every change is stored at once and shown again as stored; a retention out of range is refused with its message. The box
// edits settings that its page owns or points to. GUI thread only, while the server is stopped.
#pragma once

#include "Bubble/StoreSettings.h"
#include "Pages/RetentionField.h"
#include "Toolkit/Form.h"

struct TServerSettings;

class StorageLimitsBox
{
public:
    // `onStored` follows every store, for the page to refresh what depends on the settings.
    StorageLimitsBox(Form& form, TAction onStored);
    StorageLimitsBox(const StorageLimitsBox&) = delete; // its controls call it back
    StorageLimitsBox& operator=(const StorageLimitsBox&) = delete;

    void SetSettings(TStoreSettings& settings, const TServerSettings& server); // and shows them
    [[nodiscard]] bool Store(); // false for a retention out of range, which it has said
    void Fill();
    void Enable(bool enabled); // the whole box, as when nothing is recorded

private:
    void UpdateControls();
    void OnChanged();
    void OnNoLimitClicked();
    void OnBrowse();

    TStoreSettings* m_settings = nullptr;
    const TServerSettings* m_server = nullptr;
    TAction m_onStored;
    bool m_changing = false;
    bool m_enabled = true;
    QWidget* m_host;
    QCheckBox* m_global;
    QCheckBox* m_noLimit;
    CQVEdit* m_retention;
    CQVComboBox* m_retentionUnit;
    std::optional<RetentionField> m_retentionField;
    CQVEdit* m_size;
    CQVComboBox* m_sizeUnit;
    CQVEdit* m_folder;
    QWidget* m_browse;
};
