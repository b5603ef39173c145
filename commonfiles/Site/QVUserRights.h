// The site's accounts. An account is a name, a password and its rights object by object: there are no groups and no defaults, and
// the root flag grants nothing here. The application owns the list; each client session holds its own copy of an account.
//
// Any thread may use them. Lock order: the list, then an account (checked, OrderedMutex.h). Two accounts' locks are never held
// together: a copy reads the other account under its lock, then writes this one under its own.
#pragma once

#include "Site/Rights.h"
#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVList.h"
#include "System/QVObject.h"
#include "System/Thread/OrderedMutex.h"

class CQVUserRights : public CQVObject, public SettingsForms<CQVUserRights>
{
public:
    struct CQVRights
    {
        CQVGUID object;
        TRights rights;
    };

    CQVUserRights() { RenewGUID(); }

    std::string_view GetClassName() const override { return "CQVUserRights"; }
    void SetName(std::string_view name) override;
    CQVGUID RenewGUID();
    void Reset(); // all but the GUID
    void CopyFrom(const CQVUserRights& other);

    bool IsRoot() const;
    void SetRoot(bool root);
    std::string GetPassword() const;
    void SetPassword(std::string_view password);
    [[nodiscard]] bool HasPassword(std::string_view password) const; // in constant time

    TRights GetRights(CQVGUID object) const; // none for an object without an entry
    bool HasRight(CQVGUID object, Right right) const { return GetRights(object).Has(right); }
    bool HasAnyRight(CQVGUID object) const { return GetRights(object).HasAny(); }
    std::optional<TRights> FindRights(CQVGUID object) const;
    std::vector<CQVRights> GetEntries() const;

    // These add the object's entry when it has none.
    void SetRights(CQVGUID object, const TRights& rights);
    void SetRight(CQVGUID object, Right right, bool granted);

    void RemoveRights(CQVGUID object);
    void MoveRights(CQVGUID from, CQVGUID to); // for an object that takes a new identity
    void Compact();                            // drops the entries that grant nothing

    void Exchange(SettingsArchive& archive); // saving the tree compacts the entries

private:
    friend class CQVListUserRights;

    CQVRights& FindOrAddRights(CQVGUID object);
    bool HasName(std::string_view name) const;

    OrderedRecursiveMutex<LockLevel::UserAccount> m_section;
    bool m_root = false;
    std::string m_password;
    std::vector<CQVRights> m_entries;
};

class CQVListUserRights : public CQVSharedList<CQVUserRights, OrderedRecursiveMutex<LockLevel::UserList>>,
                          public SettingsForms<CQVListUserRights>
{
public:
    CQVUserRights* AddNew();

    // The first match, or null. Names and passwords compare byte for byte.
    std::shared_ptr<CQVUserRights> FindByGUID(CQVGUID guid) const;
    std::shared_ptr<CQVUserRights> FindByName(std::string_view name) const;
    std::shared_ptr<CQVUserRights> FindByNameAndPassword(std::string_view name, std::string_view password) const;

    // Turns `session`, which holds a name and a password, into a copy of the matching account. False leaves it as it was.
    [[nodiscard]] bool Authenticate(CQVUserRights& session) const;

    void Exchange(SettingsArchive& archive);

private:
    template <class Predicate>
    std::shared_ptr<CQVUserRights> FindShared(Predicate matches) const;
};
