/*
 * Keeps the two sides of an I/O point and carries state between them. The value and undefined
 * setters go through Update, which edits under the point's lock and notifies afterwards. ReadIn
 * and WriteOut notify nobody and leave that to their caller, who learns from the answer whether
 * anything moved. CopyValue uses the setters, so a value that comes through a link does notify.
 */
#include "Bubble/IO/QVIOBasic.h"

#include "System/Thread/WakeSource.h"

const WakeSource& CQVIOBasic::GetChangeSource()
{
    // Created at the first call, which the language makes thread-safe, so a point may be built at
    // any time during start-up.
    static const WakeSource source;
    return source;
}

void CQVIOBasic::NotifyChange()
{
    GetChangeSource().Notify();
}

CQVGUID CQVIOBasic::NewGUID()
{
    SetGUID(CQVObject::NewGUID());
    return GetGUID();
}

void CQVIOBasic::SetOwnerGUID(CQVGUID guid)
{
    const std::lock_guard lock(m_mutex);
    m_ownerGUID = guid;
}

CQVGUID CQVIOBasic::GetOwnerGUID() const
{
    const std::lock_guard lock(m_mutex);
    return m_ownerGUID;
}

void CQVIOBasic::SetOwnerName(std::string_view name)
{
    const std::lock_guard lock(m_mutex);
    m_ownerName = name;
}

std::string CQVIOBasic::GetOwnerName() const
{
    const std::lock_guard lock(m_mutex);
    return m_ownerName;
}

void CQVIOBasic::SetKeyword(std::string_view keyword)
{
    const std::lock_guard lock(m_mutex);
    m_keyword = keyword;
}

std::string CQVIOBasic::GetTypeName() const
{
    const std::lock_guard lock(m_mutex);
    return m_keyword;
}

std::string CQVIOBasic::GetFullName() const
{
    // No lock is taken here: the getters below lock m_mutex themselves, and a std::mutex must not
    // be locked twice by one thread. An empty name or owner is left out with its dot.
    std::string path = GetTypeName();
    if (!GetName().empty())
        path += ".\"" + GetName() + '"';
    if (const std::string owner = GetOwnerName(); !owner.empty())
        path += ".'" + owner + '\'';
    return path;
}

void CQVIOBasic::SetFlag(uint32_t flag, bool on)
{
    // Each branch is one atomic operation, so two threads that set different flags do not undo
    // each other.
    if (on)
        m_flags |= flag;
    else
        m_flags &= ~flag;
}

void CQVIOBasic::SetRawUndefined(bool undefined)
{
    Update([&] { return Change(m_rawUndefined, undefined); });
}

bool CQVIOBasic::IsRawUndefined() const
{
    const std::lock_guard lock(m_mutex);
    return m_rawUndefined;
}

void CQVIOBasic::SetUndefined(bool undefined)
{
    Update([&] { return Change(m_undefined, undefined); });
}

bool CQVIOBasic::IsUndefined() const
{
    const std::lock_guard lock(m_mutex);
    return m_undefined;
}

bool CQVIOBasic::ReadIn()
{
    const std::lock_guard lock(m_mutex);
    return Change(m_undefined, m_rawUndefined);
}

bool CQVIOBasic::WriteOut()
{
    const std::lock_guard lock(m_mutex);
    return Change(m_rawUndefined, m_undefined);
}

void CQVIOBasic::CopyValue(const CQVIOBasic& source)
{
    // The source's lock is released before this point's is taken, so two points that copy each
    // other cannot deadlock.
    SetUndefined(source.IsUndefined());
}

void CQVIOBasic::RefreshFromLink()
{
    // The link is read once, so that a change by another thread cannot fall between the test and
    // the use.
    if (const CQVIOBasic* source = GetLink())
        CopyValue(*source);
    else
        SetUndefined(true);
}

void CQVIOBasic::CopySettings(const CQVIOBasic& source)
{
    SetGUID(source.GetGUID());
    SetName(source.GetName());
    // The link, the owner and the keyword are not copied.
    m_flags = source.m_flags.load();
}

void CQVIOLogic::SetRawValue(int32_t value)
{
    // A single | so that both changes run; with || a new value would leave the side undefined.
    Update([&] { return Change(m_rawValue, value) | Change(m_rawUndefined, false); });
}

int32_t CQVIOLogic::GetRawValue() const
{
    const std::lock_guard lock(m_mutex);
    return m_rawValue;
}

void CQVIOLogic::SetValue(int32_t value)
{
    Update([&] { return Change(m_value, value) | Change(m_undefined, false); });
}

int32_t CQVIOLogic::GetValue() const
{
    const std::lock_guard lock(m_mutex);
    return m_value;
}

// The flag and the value move under one hold of the lock, so that nobody sees a defined side with a stale value.
bool CQVIOLogic::ReadIn()
{
    const std::lock_guard lock(m_mutex);
    // Kept in a variable so that the value is carried over whether or not the flag changed.
    const bool flagChanged = Change(m_undefined, m_rawUndefined);
    // On a normally-closed point a raw 0 reads as 1 and a raw 5 as 0; a normally-open one passes 5
    // on as it is.
    return Change(m_value, ThroughPolarity(m_rawValue)) || flagChanged;
}

bool CQVIOLogic::WriteOut()
{
    const std::lock_guard lock(m_mutex);
    const bool flagChanged = Change(m_rawUndefined, m_undefined);
    return Change(m_rawValue, ThroughPolarity(m_value)) || flagChanged;
}

void CQVIOLogic::CopyValue(const CQVIOBasic& source)
{
    if (const auto* logic = dynamic_cast<const CQVIOLogic*>(&source))
        SetValue(logic->GetValue());
    // Must come after SetValue, which makes this side defined; in the other order an undefined
    // source would end up as defined here.
    CQVIOBasic::CopyValue(source);
}

void CQVIOLogic::CopySettings(const CQVIOBasic& source)
{
    CQVIOBasic::CopySettings(source);
    // Only a logic source has a polarity to give.
    if (const auto* logic = dynamic_cast<const CQVIOLogic*>(&source))
        SetNormallyOpen(logic->IsNormallyOpen());
}

void CQVIOAnalogic::SetRawValue(int64_t value)
{
    Update([&] { return Change(m_rawValue, value) | Change(m_rawUndefined, false); });
}

int64_t CQVIOAnalogic::GetRawValue() const
{
    const std::lock_guard lock(m_mutex);
    return m_rawValue;
}

void CQVIOAnalogic::SetValue(int64_t value)
{
    Update([&] { return Change(m_value, value) | Change(m_undefined, false); });
}

int64_t CQVIOAnalogic::GetValue() const
{
    const std::lock_guard lock(m_mutex);
    return m_value;
}

bool CQVIOAnalogic::ReadIn()
{
    const std::lock_guard lock(m_mutex);
    const bool flagChanged = Change(m_undefined, m_rawUndefined);
    // Analog values have no polarity and cross unchanged.
    return Change(m_value, m_rawValue) || flagChanged;
}

bool CQVIOAnalogic::WriteOut()
{
    const std::lock_guard lock(m_mutex);
    const bool flagChanged = Change(m_rawUndefined, m_undefined);
    return Change(m_rawValue, m_value) || flagChanged;
}

void CQVIOAnalogic::CopyValue(const CQVIOBasic& source)
{
    if (const auto* analog = dynamic_cast<const CQVIOAnalogic*>(&source))
        SetValue(analog->GetValue());
    // Last for the same reason as in the logic point: SetValue clears the undefined flag.
    CQVIOBasic::CopyValue(source);
}

void CQVIOBasic::Exchange(SettingsArchive& archive)
{
    archive.Identity(*this);
}

void CQVIOLogic::Exchange(SettingsArchive& archive)
{
    CQVIOBasic::Exchange(archive);
    // Adds only the polarity. The values are not handed to the archive, so loading does not define
    // a side.
    archive.Value({"TYPE_NO", "is-no"}, m_normallyOpen);
}
