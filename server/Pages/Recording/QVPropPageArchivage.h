// Where the server records, how much of that disk it leaves free and how long it keeps recordings. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Pages/RetentionField.h"
#include "Toolkit/Form.h"

class CQVBubbleStoreManager;
struct TServerSettings;

class CQVPropPageArchivage final : public CQVMyPropertyPage
{
public:
    CQVPropPageArchivage(TServerSettings& settings, CQVBubbleStoreManager& stores);

    void Fill() override;
    bool Store() override;

private:
    void ShowDiskSpace();
    void ShowKeptSpace();
    void ShowRetention(uint32_t minutes); // less than an hour is no limit
    void OnBrowse();
    void OnStepFreeSpace(bool raise);
    void OnRebuild();

    TServerSettings& m_settings;
    CQVBubbleStoreManager& m_stores;
    CQVEdit* m_directory;
    QLabel* m_freeSpace;
    QLabel* m_keptSpace;
    QLabel* m_floor;
    QCheckBox* m_unlimited;
    CQVEdit* m_retention;
    CQVComboBox* m_unit;
    std::optional<RetentionField> m_retentionField;

    std::string m_path;
    int32_t m_keptMegabytes = 0;
    std::optional<uint64_t> m_totalBytes; // of the disk of m_path
};
