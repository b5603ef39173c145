// Publishes log lines as a stream of bubbles, so that the audit log is recorded and replayed like a camera. The filter's GUID is
// the stream's. The application owns the one instance, of a derived class that words the events. Any thread may add a line.
#pragma once

#include "Bubble/QVBubbleFilter.h"
#include "Bubble/StoreSettings.h"
#include "System/App/Audit.h"
#include "System/Config/SettingsArchive.h"

class CQVBubbleFilterLog : public CQVBubbleFilter, public SettingsForms<CQVBubbleFilterLog>
{
public:
    CQVBubbleFilterLog();

    std::string_view GetClassName() const override { return "CQVBubbleFilterLog"; }
    void SetGUID(CQVGUID guid) override;
    CQVGUID NewGUID(); // draws a GUID and takes it

    virtual void AuditLog(AuditEvent event, AuditArguments arguments) = 0;
    void AddLog(int32_t eventCode, std::string_view text); // takes the filter mutex

    TStoreSettings& GetStoreSettings() { return m_storeSettings; }
    const TStoreSettings& GetStoreSettings() const { return m_storeSettings; }

    // In the log's own branch or element.
    void Exchange(SettingsArchive& archive);

private:
    CQVBubbleDistributor& m_output;
    TStoreSettings m_storeSettings;
};
