// The list of accounts, and one account's name, password and rights. The latter page works on a copy, so that a refusal or Escape
// grants nothing. GUI thread only.
#pragma once

#include "Pages/ItemListPage.h"
#include "Pages/Users/RightsTab.h"

class CQVPropPageListUser final : public ItemListPage
{
public:
    CQVPropPageListUser()
        : ItemListPage("Nouvel utilisateur",
                       "Les comptes qui peuvent se connecter au serveur, chacun avec ses droits sur les caméras.")
    {
    }

private:
    CQVObject& AppendItem() override;
};

class CQVPropPageUsers final : public CQVMyPropertyPage
{
public:
    CQVPropPageUsers();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal() const; // empty when all is well

    CQVUserRights* m_user = nullptr;
    CQVUserRights m_copy;
    CQVEdit* m_name;
    CQVEdit* m_password;
    CQVEdit* m_confirmation;
    RightsTab* m_videos;
    RightsTab* m_audioInputs;
    RightsTab* m_audioOutputs;
};
