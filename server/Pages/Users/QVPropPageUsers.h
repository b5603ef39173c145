// The list of accounts, and one account's name, password and rights. The latter page works on a copy, so that a refusal or Escape
// grants nothing. GUI thread only.
#pragma once

#include "Pages/ItemListPage.h"
#include "Pages/Users/RightsTab.h"

#include <vector>

class CQVAudioBasic;
class CQVAudioSpeakerBasic;
class CQVListIOBasic;
class CQVListUserRights;
class CQVVideoBasic;

class CQVPropPageListUser final : public ItemListPage
{
public:
    explicit CQVPropPageListUser(CQVListUserRights& users)
        : ItemListPage("Nouvel utilisateur",
                       "Les comptes qui peuvent se connecter au serveur, chacun avec ses droits sur les caméras."),
          m_users(users)
    {
    }

private:
    CQVObject& AppendItem() override;

    CQVListUserRights& m_users;
};

class CQVPropPageUsers final : public CQVMyPropertyPage
{
public:
    // The lists of streams and points are the application's own, which follow each rebuild of the devices.
    CQVPropPageUsers(CQVListUserRights& users, const std::vector<CQVVideoBasic*>& videos,
                     const std::vector<CQVAudioBasic*>& audioInputs, const std::vector<CQVAudioSpeakerBasic*>& audioOutputs,
                     const CQVListIOBasic& points);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal() const; // empty when all is well

    CQVListUserRights& m_users;
    const std::vector<CQVVideoBasic*>& m_videoList;
    const std::vector<CQVAudioBasic*>& m_audioInputList;
    const std::vector<CQVAudioSpeakerBasic*>& m_audioOutputList;
    const CQVListIOBasic& m_pointList;
    CQVUserRights* m_user = nullptr;
    CQVUserRights m_copy;
    CQVEdit* m_name;
    CQVEdit* m_password;
    CQVEdit* m_confirmation;
    RightsTab* m_videos;
    RightsTab* m_audioInputs;
    RightsTab* m_audioOutputs;
    RightsTab* m_points;
};
