#include "Site/QVUserRights.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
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

TRights WithoutMirrors(TRights rights)
{
    rights.values[kPtzWriteMirror] = 0;
    rights.values[kLiveReadMirror] = 0;
    return rights;
}

} // namespace

void CQVUserRights::SetName(std::string_view name)
{
    CQVAutoCriticalSection lock(m_section);
    CQVObject::SetName(name);
}

bool CQVUserRights::HasName(std::string_view name) const
{
    CQVAutoCriticalSection lock(m_section);
    return GetName() == name;
}

CQVGUID CQVUserRights::RenewGUID()
{
    CQVAutoCriticalSection lock(m_section);
    SetGUID(NewGUID());
    return GetGUID();
}

void CQVUserRights::Reset()
{
    CQVAutoCriticalSection lock(m_section);
    m_root = false;
    SetName({});
    m_password.clear();
    m_entries.clear();
}

void CQVUserRights::CopyFrom(const CQVUserRights& other)
{
    if (&other == this)
        return;
    std::scoped_lock lock(m_section, other.m_section);
    m_root = other.m_root;
    SetGUID(other.GetGUID());
    SetName(other.GetName());
    m_password = other.m_password;
    m_entries = other.m_entries;
    Compact();
}

bool CQVUserRights::IsRoot() const
{
    CQVAutoCriticalSection lock(m_section);
    return m_root;
}

void CQVUserRights::SetRoot(bool root)
{
    CQVAutoCriticalSection lock(m_section);
    m_root = root;
}

std::string CQVUserRights::GetPassword() const
{
    CQVAutoCriticalSection lock(m_section);
    return m_password;
}

void CQVUserRights::SetPassword(std::string_view password)
{
    CQVAutoCriticalSection lock(m_section);
    m_password = password;
}

bool CQVUserRights::HasPassword(std::string_view password) const
{
    return EqualsInConstantTime(GetPassword(), password);
}

TRights CQVUserRights::GetRights(CQVGUID object) const
{
    return FindRights(object).value_or(TRights{});
}

std::optional<TRights> CQVUserRights::FindRights(CQVGUID object) const
{
    CQVAutoCriticalSection lock(m_section);
    const auto found = std::ranges::find(m_entries, object, &CQVRights::object);
    return found == m_entries.end() ? std::nullopt : std::optional(found->rights);
}

std::vector<CQVUserRights::CQVRights> CQVUserRights::GetEntries() const
{
    CQVAutoCriticalSection lock(m_section);
    return m_entries;
}

CQVUserRights::CQVRights& CQVUserRights::FindOrAddRights(CQVGUID object)
{
    const auto found = std::ranges::find(m_entries, object, &CQVRights::object);
    return found == m_entries.end() ? m_entries.emplace_back(CQVRights{object}) : *found;
}

void CQVUserRights::SetRights(CQVGUID object, const TRights& rights)
{
    CQVAutoCriticalSection lock(m_section);
    FindOrAddRights(object).rights = WithoutMirrors(rights);
}

void CQVUserRights::SetRight(CQVGUID object, Right right, bool granted)
{
    CQVAutoCriticalSection lock(m_section);
    FindOrAddRights(object).rights.Set(right, granted);
}

void CQVUserRights::RemoveRights(CQVGUID object)
{
    CQVAutoCriticalSection lock(m_section);
    std::erase_if(m_entries, [object](const CQVRights& entry) { return entry.object == object; });
}

void CQVUserRights::MoveRights(CQVGUID from, CQVGUID to)
{
    CQVAutoCriticalSection lock(m_section);
    if (from == to || !FindRights(from))
        return;
    RemoveRights(to);
    FindOrAddRights(from).object = to;
}

void CQVUserRights::Compact()
{
    CQVAutoCriticalSection lock(m_section);
    std::erase_if(m_entries, [](const CQVRights& entry) { return !entry.rights.HasAny(); });
}

void CQVUserRights::SaveTVX(CQVTVX& tree)
{
    CQVAutoCriticalSection lock(m_section);
    Compact();
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName(), kScrambled);
    tree.AddString("PASS", m_password, kScrambled);
    tree.AddInt("*", m_root);
    for (const CQVRights& entry : m_entries)
    {
        const auto branch = tree.WriteBranch("RIGHT");
        tree.AddGUID("GUID", entry.object);
        for (const int32_t value : entry.rights.values)
            tree.AddInt("D", value);
    }
}

void CQVUserRights::LoadTVX(CQVTVX& tree)
{
    CQVAutoCriticalSection lock(m_section);
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    SetName(tree.GetStringOr("NAME", GetName(), kScrambled));
    tree.GetString("PASS", m_password, kScrambled);
    tree.GetInt("*", m_root);

    m_entries.clear();
    tree.ForEachBranch("RIGHT", [&] {
        TRights rights;
        const std::vector<int32_t> values = tree.GetInts("D");
        std::copy_n(values.begin(), std::min(values.size(), rights.values.size()), rights.values.begin());
        m_entries.push_back({tree.GetGUIDOr("GUID"), WithoutMirrors(rights)});
    });
    Compact();
}

void CQVUserRights::SaveXML(CQVConfigFile& file) const
{
    CQVAutoCriticalSection lock(m_section);
    file.AddGUID("identifier", GetGUID());
    file.AddString("name", GetName(), kScrambled);
    file.AddString("password", m_password, kScrambled);
    file.AddInt("root", m_root);
    for (const CQVRights& entry : m_entries)
    {
        const auto node = file.WriteNode("rigths");
        file.AddGUID("identifier", entry.object);
        for (const RightKey& key : kRightKeys)
            file.AddInt(key.xmlName, entry.rights.values[static_cast<size_t>(key.right)]);
    }
}

template <class Predicate>
std::shared_ptr<CQVUserRights> CQVListUserRights::FindShared(Predicate matches) const
{
    const auto lock = Lock();
    const auto found = std::find_if(begin(), end(), [&](const auto& user) { return matches(*user); });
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
    const auto account = FindByNameAndPassword(session.GetName(), session.GetPassword());
    if (account)
        session.CopyFrom(*account);
    return account != nullptr;
}

void CQVListUserRights::SaveTVX(CQVTVX& tree) const
{
    tree.DeleteBranch("USERRIGHT");
    for (const auto& user : Snapshot())
    {
        const auto branch = tree.WriteBranch("USERRIGHT");
        user->SaveTVX(tree);
    }
}

void CQVListUserRights::LoadTVX(CQVTVX& tree)
{
    const auto lock = Lock();
    DeleteAll();
    tree.ForEachBranch("USERRIGHT", [&] { AddNew()->LoadTVX(tree); });
}

void CQVListUserRights::SaveXML(CQVConfigFile& file) const
{
    const auto users = file.WriteNode("users");
    for (const auto& user : Snapshot())
    {
        const auto node = file.WriteNode("user");
        user->SaveXML(file);
    }
}
