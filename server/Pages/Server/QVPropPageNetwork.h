// The page "Réseau": which protocol servers listen and where, and the first port of those taken for sessions. It is shown only
// while the server is stopped, so its values take effect at the next start. Used on the GUI thread alone, like every window.
#pragma once

#include "Pages/QVMyPropertyPage.h"

class CQVEdit;
class Form;
class QCheckBox;
struct TListenerSettings;
struct TServerSettings;

class CQVPropPageNetwork final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageNetwork(TServerSettings& settings); // whose listeners it edits

    void Fill() override;
    bool Store() override;

private:
    enum Listener
    {
        kMobile,
        kHttp,
        kRtsp,
        kVision,
        kVisionV3,
        kListenerCount
    };

    struct TListenerFields
    {
        std::string name; // as the messages call it
        TListenerSettings* stored = nullptr;
        QWidget* box = nullptr;
        QCheckBox* active = nullptr;
        CQVEdit* port = nullptr;
    };

    void AddListener(Form group, Listener listener, const std::string& id, std::string_view name, std::string_view caption,
                     TListenerSettings& stored);
    static void ShowPort(const TListenerFields& fields);
    void OnBasePortChange();
    bool Validate();
    bool RefuseListener(const TListenerFields& fields, std::string_view message);
    void Write();

    std::array<TListenerFields, kListenerCount> m_listeners;
    CQVEdit* m_basePort;
    CQVEdit* m_lastPort;
};
