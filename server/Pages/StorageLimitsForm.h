// How long, how much and where a stream of its own is stored: the server's settings, or limits and a folder of its own. Each
// change is written at once and shown again from what was stored. GUI thread only.
#pragma once

#include "Bubble/StoreSettings.h"
#include "Toolkit/Form.h"

struct TServerSettings;

class StorageLimitsForm
{
public:
    static constexpr uint32_t kLongestHours = 365 * 24;

    // `settings` gives what is edited, or null; the box lives as long as the form's widgets.
    StorageLimitsForm(Form& form, std::function<TStoreSettings*()> settings, const TServerSettings& global);

    void Show();
    void Store() const;

private:
    void OnChanged();
    void OnUnlimited();
    void OnBrowse();
    void Enable();

    std::function<TStoreSettings*()> m_settings;
    const TServerSettings& m_global;
    bool m_busy = false;
    QWidget* m_window;
    QCheckBox* m_useGlobal;
    QCheckBox* m_unlimited;
    CQVEdit* m_retention;
    CQVComboBox* m_retentionUnit;
    CQVEdit* m_size;
    CQVComboBox* m_sizeUnit;
    QLabel* m_folder;
    CQVButtonIcon* m_browse;
};
