// The pages of the connectors to outside analytics engines (Analyse/QVBubbleFilterAnalyseConnectors.h). Each one
// edits the settings that its connector keeps, and says that nothing comes from the engine. GUI thread only.
#pragma once

#include "Pages/Analytics/AnalyticsFamilies.h"

class CQVBubbleFilterAnalyseRemote;
class CQVListUserRights;

// The engines of the camera itself: a name and a camera are all there is.
class CQVPropPageCanonIF final : public AnalyticsPage
{
public:
    explicit CQVPropPageCanonIF(const TAnalyticsModules& modules) : AnalyticsPage(modules, "Canon - Intelligent Function", true)
    {
    }
};

class CQVPropPageBoschTD final : public AnalyticsPage
{
public:
    explicit CQVPropPageBoschTD(const TAnalyticsModules& modules) : AnalyticsPage(modules, "Bosch - Tamper detection", true) {}
};

class CQVPropPageHIKVisionLPR final : public PlatePage
{
public:
    explicit CQVPropPageHIKVisionLPR(const TAnalyticsModules& modules) : PlatePage(modules, "HIKVision - LPR", true) {}
};

class CQVPropPageAxisPD final : public OverlayPage
{
public:
    explicit CQVPropPageAxisPD(const TAnalyticsModules& modules) : OverlayPage(modules, "AXIS - Perimeter Defender", true) {}
};

// The box that sends a connector to a server of its engine, and the server's fields, which stay empty without it.
class ServerFields
{
public:
    using TFilter = std::function<const CQVBubbleFilterAnalyseRemote*()>;

    ServerFields(Form& form, std::string_view checkText, bool withIds, TFilter filter);

    void Load();
    void Store(CQVBubbleFilterAnalyseRemote& filter) const; // without a server, the mode alone

private:
    void OnServerClicked(); // fills the fields with what the filter holds

    TFilter m_filter;
    QCheckBox* m_server;
    QWidget* m_group;
    CQVEdit* m_address;
    CQVEdit* m_port;
    CQVEdit* m_externalId = nullptr;
    CQVEdit* m_streamId = nullptr;
};

class CQVPropPageACIC final : public OverlayPage
{
public:
    explicit CQVPropPageACIC(const TAnalyticsModules& modules);

private:
    void LoadFields() override;
    void StoreFields() override;

    ServerFields m_server;
};

class CQVPropPageSurvision final : public PlatePage
{
public:
    explicit CQVPropPageSurvision(const TAnalyticsModules& modules);

private:
    void LoadFields() override;
    void StoreFields() override;

    ServerFields m_server;
};

class CQVPropPageAbsys final : public PlatePage
{
public:
    explicit CQVPropPageAbsys(const TAnalyticsModules& modules);

private:
    void LoadFields() override;
    void StoreFields() override;

    CQVEdit* m_address;
    CQVEdit* m_port;
};

class CQVPropPageVaxtor final : public PlatePage
{
public:
    explicit CQVPropPageVaxtor(const TAnalyticsModules& modules);

private:
    void LoadFields() override;
    void StoreFields() override;

    CQVEdit* m_port;
};

// The fields that a variant does not use are disabled and empty; Store writes those of the stored variant, then the variant.
class CQVPropPageSafeZone final : public OverlayPage
{
public:
    CQVPropPageSafeZone(const TAnalyticsModules& modules, const CQVListUserRights& users);
    void SetObject(const CQVTreeObject& node) override;

private:
    void LoadFields() override;
    void StoreFields() override;
    void OnVariantChanged();

    const CQVListUserRights& m_users;
    CQVComboBox* m_variant;
    CQVComboBox* m_userList;
    std::optional<ObjectChoice> m_user;
    CQVEdit* m_address;
    CQVEdit* m_port;
    CQVEdit* m_reference;
};
