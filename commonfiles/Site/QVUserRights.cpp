/*
 * Holds user accounts with their rights per object, and finds and authenticates them. Each account
 * guards its fields with its own lock, and methods call one another while holding it, so that lock
 * must be re-entrant. The list has a separate lock, taken before an account's during a search, and
 * hands out shared pointers. A login copies the matching account into the caller's session.
 */
#include "Site/QVUserRights.h"

#include "System/ConstantTime.h"

namespace
{

struct RightKey
{
    Right right;
    std::string_view xmlName;
};

constexpr std::array kRightKeys{RightKey{Right::LiveRead, "live-read"}, RightKey{Right::Consultation, "consultation"},
                                RightKey{Right::Exportation, "exportation"}, RightKey{Right::PtzWrite, "ptz-write"}};

// Mirror slots serve the binary record, which fills them from the real rights when written.
// SetRights and loading clear them, so a mirror is not stored as a right of its own.
TRights WithoutMirrors(TRights rights)
{
    rights.values[kPtzWriteMirror] = 0;
    rights.values[kLiveReadMirror] = 0;
    return rights;
}

// The tree keeps every value, the XML copy the named ones.
void ExchangeRights(SettingsArchive& archive, TRights& rights)
{
    archive.Values({"D", ""}, rights.values);
    // The value of a Right is its index in the array, so each XML name reads or writes one slot.
    for (const RightKey& key : kRightKeys)
        archive.Value({"", key.xmlName}, rights.values[static_cast<size_t>(key.right)]);
    if (archive.IsLoading())
        rights = WithoutMirrors(rights);
}

} // namespace

void CQVUserRights::SetName(std::string_view name)
{
    const std::scoped_lock lock(m_section);
    CQVObject::SetName(name);
}

bool CQVUserRights::HasName(std::string_view name) const
{
    const std::scoped_lock lock(m_section);
    return GetName() == name;
}

CQVGUID CQVUserRights::RenewGUID()
{
    const std::scoped_lock lock(m_section);
    SetGUID(NewGUID());
    return GetGUID();
}

void CQVUserRights::Reset()
{
    // The GUID is left as it is; only the root flag, name, password and entries are emptied.
    const std::scoped_lock lock(m_section);
    m_root = false;
    SetName({});
    m_password.clear();
    m_entries.clear();
}

void CQVUserRights::CopyFrom(const CQVUserRights& other)
{
    if (&other == this)
        return;
    // The two locks share a level and are never held together: the other account is read under its lock, then written here.
    bool root = false;
    CQVGUID guid;
    std::string name;
    std::string password;
    std::vector<CQVRights> entries;
    {
        const std::scoped_lock lock(other.m_section);
        root = other.m_root;
        guid = other.GetGUID();
        name = other.GetName();
        password = other.m_password;
        entries = other.m_entries;
    }
    const std::scoped_lock lock(m_section);
    m_root = root;
    SetGUID(guid);
    SetName(name);
    m_password = std::move(password);
    m_entries = std::move(entries);
    // Entries that grant nothing are not carried over, so the copy may have fewer entries than the
    // source.
    Compact();
}

bool CQVUserRights::IsRoot() const
{
    const std::scoped_lock lock(m_section);
    return m_root;
}

void CQVUserRights::SetRoot(bool root)
{
    const std::scoped_lock lock(m_section);
    m_root = root;
}

std::string CQVUserRights::GetPassword() const
{
    const std::scoped_lock lock(m_section);
    return m_password;
}

void CQVUserRights::SetPassword(std::string_view password)
{
    const std::scoped_lock lock(m_section);
    m_password = password;
}

bool CQVUserRights::HasPassword(std::string_view password) const
{
    // GetPassword returns a copy, so the comparison runs after the account's lock is released.
    return EqualsInConstantTime(GetPassword(), password);
}

TRights CQVUserRights::GetRights(CQVGUID object) const
{
    return FindRights(object).value_or(TRights{});
}

// Tells an object with no entry (nullopt) from one whose entry grants nothing; GetRights returns
// empty rights for both. The difference lasts only until Compact removes the empty entry.
std::optional<TRights> CQVUserRights::FindRights(CQVGUID object) const
{
    const std::scoped_lock lock(m_section);
    const auto found = std::ranges::find(m_entries, object, &CQVRights::object);
    return found == m_entries.end() ? std::nullopt : std::optional(found->rights);
}

std::vector<CQVUserRights::CQVRights> CQVUserRights::GetEntries() const
{
    const std::scoped_lock lock(m_section);
    return m_entries;
}

// The caller must hold the lock for as long as it uses the reference, which points into m_entries
// and may dangle once another entry is added or removed.
CQVUserRights::CQVRights& CQVUserRights::FindOrAddRights(CQVGUID object)
{
    const auto found = std::ranges::find(m_entries, object, &CQVRights::object);
    return found == m_entries.end() ? m_entries.emplace_back(CQVRights{object}) : *found;
}

void CQVUserRights::SetRights(CQVGUID object, const TRights& rights)
{
    const std::scoped_lock lock(m_section);
    FindOrAddRights(object).rights = WithoutMirrors(rights);
}

void CQVUserRights::SetRight(CQVGUID object, Right right, bool granted)
{
    const std::scoped_lock lock(m_section);
    // Changes one right and keeps the others. Withdrawing a right from an unknown object still
    // adds an entry, which stays empty until Compact.
    FindOrAddRights(object).rights.Set(right, granted);
}

void CQVUserRights::RemoveRights(CQVGUID object)
{
    const std::scoped_lock lock(m_section);
    std::erase_if(m_entries, [object](const CQVRights& entry) { return entry.object == object; });
}

void CQVUserRights::MoveRights(CQVGUID from, CQVGUID to)
{
    const std::scoped_lock lock(m_section);
    // Without the first test, moving an object onto itself would delete its entry below and add an
    // empty one. Without the second, a missing source would wipe the target's rights.
    if (from == to || !FindRights(from))
        return;
    // The target's old entry goes first, so that the object does not end up with two entries, of
    // which searches would see only the first.
    RemoveRights(to);
    FindOrAddRights(from).object = to;
}

void CQVUserRights::Compact()
{
    const std::scoped_lock lock(m_section);
    std::erase_if(m_entries, [](const CQVRights& entry) { return !entry.rights.HasAny(); });
}

template <class Predicate>
std::shared_ptr<CQVUserRights> CQVListUserRights::FindShared(Predicate matches) const
{
    // Held while matches runs, which may take an account's lock: the order is list, then account.
    // Code holding an account's lock must therefore not ask for the list's.
    const auto lock = Lock();
    const auto found = std::find_if(begin(), end(), [&](const auto& user) { return matches(*user); });
    // The shared pointer keeps the account alive for the caller even if it is removed from the
    // list afterwards.
    return found == end() ? nullptr : *found;
}

CQVUserRights* CQVListUserRights::AddNew()
{
    const auto lock = Lock();
    return Add(std::make_shared<CQVUserRights>());
}

std::shared_ptr<CQVUserRights> CQVListUserRights::FindByGUID(CQVGUID guid) const
{
    return FindShared([guid](const CQVUserRights& user) { return user.GetGUID() == guid; });
}

std::shared_ptr<CQVUserRights> CQVListUserRights::FindByName(std::string_view name) const
{
    return FindShared([name](const CQVUserRights& user) { return user.HasName(name); });
}

std::shared_ptr<CQVUserRights> CQVListUserRights::FindByNameAndPassword(std::string_view name, std::string_view password) const
{
    // The password is compared first, so that the time taken does not tell which names exist.
    return FindShared([=](const CQVUserRights& user) { return user.HasPassword(password) && user.HasName(name); });
}

bool CQVListUserRights::Authenticate(CQVUserRights& session) const
{
    // The list's lock is already released when the account is copied. On failure the session keeps
    // its contents; on success it gets a copy, so later changes to the account do not reach it.
    const auto account = FindByNameAndPassword(session.GetName(), session.GetPassword());
    if (account)
        session.CopyFrom(*account);
    return account != nullptr;
}

void CQVUserRights::Exchange(SettingsArchive& archive)
{
    using enum SettingsArchive::Scrambling;
    const std::scoped_lock lock(m_section);
    // Only a save to the tree drops empty entries first; an XML copy writes them and leaves the
    // account as it is.
    if (!archive.IsLoading() && !archive.IsXml())
        Compact();
    archive.Identity(*this, InBoth);
    archive.Value({"PASS", "password"}, m_password, InBoth);
    archive.Value({"*", "root"}, m_root);
    // Must come before the size is read below, so that loading starts from zero and index 0 meets
    // the first entry added.
    if (archive.IsLoading())
        m_entries.clear();
    archive.Sections({"RIGHT", "rigths"}, m_entries.size(), [&](size_t index) {
        if (archive.IsLoading())
            m_entries.emplace_back();
        CQVRights& entry = m_entries[index];
        archive.Value({"GUID", "identifier"}, entry.object);
        ExchangeRights(archive, entry.rights);
    });
    if (archive.IsLoading())
        Compact();
}

void CQVListUserRights::Exchange(SettingsArchive& archive)
{
    // Loading holds the list's lock from DeleteAll to the last account, so a search under that
    // lock does not meet a half-filled list. Saving holds no lock here and goes through Snapshot.
    const auto lock = archive.IsLoading() ? Lock() : LockType();
    if (archive.IsLoading())
        DeleteAll();
    archive.Section({"", "users"}, [&] {
        archive.Each(
            {"USERRIGHT", "user"}, Snapshot(), [&] { return AddNew(); }, SettingsArchive::Placement::Replace);
    });
}
