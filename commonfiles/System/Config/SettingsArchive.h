// One of the four ways in which settings travel: into or out of the configuration tree (config.tvx) or its XML copy. A class
// lists its settings once, in an exchange, and the archive moves them in whichever way it was made for, so that no form can
// gain or lose a key alone. A missing key keeps the value that it has. A short-lived view over one tree, for the one thread that
// uses that tree.
//
//     void CQVContact::Exchange(SettingsArchive& archive)
//     {
//         archive.Identity(*this, SettingsArchive::Scrambling::InTree);
//         archive.Value({"MAIL", "mail"}, m_mail, SettingsArchive::Scrambling::InTree);
//     }
#pragma once

#include "System/Config/ConfigCursor.h"
#include "System/QVGUID.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class CQVBuffer;
class CQVConfigFile;
class CQVObject;
class CQVTVX;

class SettingsArchive
{
public:
    enum class Direction
    {
        Save,
        Load
    };

    // How a number is kept in the tree. The XML form writes every number as text: unsigned when its variable is an unsigned
    // 32-bit one or when it is told so, signed otherwise.
    enum class Width
    {
        Int,
        Byte,
        Short,
        IntUnsignedInXml // an int in the tree, whose XML copy writes it as an unsigned 32-bit number, -1 as 4294967295
    };

    // In which forms a text is kept scrambled.
    enum class Scrambling
    {
        None,
        InTree,
        InXml,
        InBoth
    };

    // What a saved section does to those of its name that the tree already has.
    enum class Placement
    {
        Append,
        Replace // they go; the XML form is always written afresh
    };

    // The names of one setting in the two forms. An empty name leaves a value out of that form, and a section's contents go
    // straight into the present one.
    struct TKey
    {
        std::string_view tree;
        std::string_view xml;
    };

    // Where a part of an exchange stands among the keys of each form, counted from the first.
    struct TPlace
    {
        int tree = 0;
        int xml = 0;
    };

    // For an exchange whose two forms keep its keys in different orders. Loading runs each part at once, where the exchange
    // lists it, so that it keeps its rank among what a load does between keys; saving holds the parts back and, as the order
    // ends, writes them by their places in the form that it writes. Parts of one place keep the order in which they came. A part
    // given by a function that returns before the order ends must hold by value what is local to that function.
    //
    //     SettingsArchive::Order order(archive);
    //     order.Part({1, 2}, [&] { archive.Value({"CHANNEL_ID", "channel-id"}, m_channel); });
    //     order.Part({2, 1}, [&] { archive.Value({"PORT", "port"}, m_port); });
    class [[nodiscard]] Order
    {
    public:
        explicit Order(SettingsArchive& archive) : m_archive(archive) {}
        Order(const Order&) = delete;
        Order& operator=(const Order&) = delete;
        ~Order();

        void Part(TPlace place, std::function<void()> part);

    private:
        struct THeldPart
        {
            int place;
            std::function<void()> part;
        };

        SettingsArchive& m_archive;
        std::vector<THeldPart> m_held;
    };

    SettingsArchive(CQVTVX& tree, Direction direction) : m_tree(&tree), m_loading(direction == Direction::Load) {}
    SettingsArchive(CQVConfigFile& file, Direction direction) : m_file(&file), m_loading(direction == Direction::Load) {}

    bool IsLoading() const { return m_loading; }
    bool IsXml() const { return m_file != nullptr; }

    // Numbers answer whether they were loaded.
    template <ConfigInteger T>
    bool Value(TKey key, T& value, Width width = Width::Int)
    {
        int64_t number = ToStored<int64_t>(value);
        const bool loaded = Number(key, number, width, kIsUnsigned32<T>);
        if (loaded)
            value = static_cast<T>(number);
        return loaded;
    }
    template <ConfigInteger T>
    bool Value(TKey key, std::atomic<T>& value, Width width = Width::Int)
    {
        T plain = value;
        const bool loaded = Value(key, plain, width);
        value = plain;
        return loaded;
    }
    // Texts and bytes answer whether they were loaded too.
    bool Value(TKey key, std::string& value, Scrambling scrambling = Scrambling::None);
    bool Value(TKey key, CQVBuffer& value); // binary in the tree, base64 in the XML copy
    void Value(TKey key, CQVGUID& value);
    void Value(TKey key, float& value);
    void Value(TKey key, std::atomic<float>& value)
    {
        float plain = value;
        Value(key, plain);
        value = plain;
    }
    void Values(TKey key, std::span<int32_t> values);        // the key repeats
    void Values(TKey key, std::vector<std::string>& values); // read whole: none is an empty list

    // The identifier and the name of an object, through its setters: "GUID" and "identifier", "NAME" and "name".
    void Identity(CQVObject& object, Scrambling nameScrambling = Scrambling::None);
    // The same, first in the list, for an object whose setters reach into what `rest` loads: they are called after it.
    void Identity(CQVObject& object, Scrambling nameScrambling, const std::function<void()>& rest);

    // `exchange` runs inside each section: `count` new ones when saving, however many there are when loading.
    void Sections(TKey key, size_t count, const std::function<void(size_t index)>& exchange,
                  Placement placement = Placement::Append);
    // When loading, only the first section of that name, if there is one.
    void Section(TKey key, const std::function<void()>& exchange, Placement placement = Placement::Append);

    // Each element of a list in a section of its own. When loading, `make` gives the element to fill for each section, or null
    // to pass the section by.
    template <class Range, class Make>
    void Each(TKey key, const Range& elements, Make make, Placement placement = Placement::Append)
    {
        if (m_loading)
        {
            return Sections(key, 0, [&](size_t) {
                if (auto&& element = make())
                    Object(*element);
            });
        }
        ClearSections(key, placement);
        for (const auto& element : elements)
            Section(key, [&] { Object(*element); });
    }

    // For what has an exchange of its own, or else the four operations. What cannot read the XML form is left as it is.
    template <class T>
    void Object(T& object)
    {
        if constexpr (requires { object.Exchange(*this); })
            object.Exchange(*this);
        else if (m_tree)
            m_loading ? object.LoadTVX(*m_tree) : object.SaveTVX(*m_tree);
        else if (!m_loading)
            object.SaveXML(*m_file);
        else if constexpr (requires { object.LoadXML(*m_file); })
            object.LoadXML(*m_file);
    }

    // Saving only reads, so an object that is const to its caller is saved through the same exchange that loads it.
    template <class T, class Form>
    static void Save(Form& form, const T& object)
    {
        SettingsArchive archive(form, Direction::Save);
        const_cast<T&>(object).Exchange(archive);
    }
    template <class T, class Form>
    static void Load(Form& form, T& object)
    {
        SettingsArchive archive(form, Direction::Load);
        object.Exchange(archive);
    }

    // Null when the archive moves the other form: for the little that only one form has, such as a cursor's move.
    CQVTVX* GetTree() const { return m_tree; }
    CQVConfigFile* GetFile() const { return m_file; }

private:
    template <typename T>
    static constexpr bool IsUnsigned32()
    {
        if constexpr (std::is_enum_v<T>)
            return IsUnsigned32<std::underlying_type_t<T>>();
        else
            return std::is_unsigned_v<T> && sizeof(T) == sizeof(uint32_t);
    }
    template <typename T>
    static constexpr bool kIsUnsigned32 = IsUnsigned32<T>();

    void ClearSections(TKey key, Placement placement);
    // Answers whether `number` was loaded.
    bool Number(TKey key, int64_t& number, Width width, bool unsigned32);
    std::string_view Name(TKey key) const { return m_tree ? key.tree : key.xml; }
    bool IsScrambled(Scrambling scrambling) const;

    CQVTVX* m_tree = nullptr;
    CQVConfigFile* m_file = nullptr;
    bool m_loading;

public:
    void Values(TKey key, std::vector<CQVGUID>& values); // read whole, as the texts are
};

// The four operations for a class whose settings are its exchange: `class CQVContact : public CQVObject, public
// SettingsForms<CQVContact>`.
template <class T>
class SettingsForms
{
public:
    void SaveTVX(CQVTVX& tree) const { SettingsArchive::Save(tree, Self()); }
    void LoadTVX(CQVTVX& tree) { SettingsArchive::Load(tree, Self()); }
    void SaveXML(CQVConfigFile& file) const { SettingsArchive::Save(file, Self()); }
    void LoadXML(CQVConfigFile& file) { SettingsArchive::Load(file, Self()); }

private:
    const T& Self() const { return static_cast<const T&>(*this); }
    T& Self() { return static_cast<T&>(*this); }
};

// The two operations for a class whose only form is the tree.
template <class T>
class TreeSettingsForms
{
public:
    void SaveTVX(CQVTVX& tree) const { SettingsArchive::Save(tree, static_cast<const T&>(*this)); }
    void LoadTVX(CQVTVX& tree) { SettingsArchive::Load(tree, static_cast<T&>(*this)); }
};
