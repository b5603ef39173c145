// Named lists of licence plates, which plate scenarios refer to by GUID. Plates are kept in capitals, once each, in the order in
// which they came, beside a hash set of them, so that a list of a big site fills and matches in no time. Every small letter of
// Windows-1252 counts as its capital, on both sides of a match. The application owns the set. Any thread may use a list's
// plates; its lock is a leaf.
#pragma once

#include "System/Config/SettingsArchive.h"
#include "System/Containers/QVAtomic.h"
#include "System/Containers/QVList.h"
#include "System/QVObject.h"

#include <unordered_set>

class CQVPlaque : public CQVObject, public SettingsForms<CQVPlaque>
{
public:
    CQVPlaque() { SetGUID(NewGUID()); }

    std::string_view GetClassName() const override { return "CQVPlaque"; }

    // These ignore the case of their argument.
    void AddPlate(std::string_view plate);
    void RemovePlate(std::string_view plate);
    bool Contains(std::string_view plate) const;

    void RemoveAll() { m_plates.Set({}); }
    std::vector<std::string> GetPlates() const { return m_plates.Lock()->ordered; }

    void Exchange(SettingsArchive& archive);

    // The form in which a plate is kept and compared.
    static std::string MakeKey(std::string_view plate);

private:
    struct TPlates
    {
        std::vector<std::string> ordered;
        std::unordered_set<std::string> known;
    };

    CQVAtomic<TPlates> m_plates;
};

// A thread that reads the set while another may edit it holds Lock().
class CQVListPlaque : public CQVList<CQVPlaque>, public SettingsForms<CQVListPlaque>
{
public:
    CQVPlaque* AddNew();
    CQVPlaque* FindByGUID(CQVGUID guid) const;
    bool ContainsPlate(std::string_view plate) const;

    void Exchange(SettingsArchive& archive);
};
