// One class's settings as a case of the stored-settings tests: filled with values that differ from its defaults, saved both
// ways, and read back. A case that has no XML form leaves the XML functions null. One thread.
#pragma once

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "support/App/SettingsFiles.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace test
{

struct TStoredCase
{
    std::string name;
    std::function<std::string()> saveTree;
    std::function<std::string()> saveXml;
    std::function<std::string(const std::string& tree)> reloadTree; // the tree as a fresh object saves it after loading it
    std::function<std::string()> reloadXml;                         // the same through the XML form; null for what cannot read it
};

template <class T>
concept Exchanges = requires(T& object, SettingsArchive& archive)
{
    object.Exchange(archive);
};

template <class T>
concept SavesXml = requires(T& object, CQVConfigFile& file)
{
    object.SaveXML(file);
};

template <class T>
std::function<std::string()> MakeReloadXml(std::function<void(T&)> fill)
{
    if constexpr (!Exchanges<T> || !SavesXml<T>)
        return {};
    else
        return [=] {
            T filled;
            fill(filled);
            CQVConfigFile file;
            {
                const auto node = file.WriteNode("SETTINGS");
                SettingsArchive::Save(file, filled);
            }
            T object;
            if (const auto node = file.ReadNode("SETTINGS"))
                SettingsArchive::Load(file, object);
            return XmlFileBytes([&](CQVConfigFile& copy) { object.SaveXML(copy); });
        };
}

template <class T>
std::function<std::string()> MakeSaveXml(std::function<void(T&)> fill)
{
    if constexpr (!SavesXml<T>)
        return {};
    else
        return [=] {
            T object;
            fill(object);
            return XmlFileBytes([&](CQVConfigFile& file) { object.SaveXML(file); });
        };
}

template <class T>
TStoredCase MakeCase(std::string name, std::function<void(T&)> fill)
{
    return {std::move(name),
            [=] {
                T object;
                fill(object);
                return TreeFileBytes([&](CQVTVX& tree) { object.SaveTVX(tree); });
            },
            MakeSaveXml<T>(fill),
            [=](const std::string& bytes) {
                T object;
                if (!LoadTreeFileBytes(bytes, [&](CQVTVX& tree) { object.LoadTVX(tree); }))
                    return std::string("(not read)");
                return TreeFileBytes([&](CQVTVX& tree) { object.SaveTVX(tree); });
            },
            MakeReloadXml<T>(fill)};
}

// The saved bytes are the kept ones, and what is loaded from them saves the same bytes.
inline void ExpectKeptAndReadBack(const TStoredCase& item)
{
    SCOPED_TRACE(item.name);
    const std::string tree = item.saveTree();
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree, SettingsFixture(item.name + ".tvx", tree));
    EXPECT_EQ(item.reloadTree(tree), tree);
    if (!item.saveXml)
        return;
    const std::string xml = item.saveXml();
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(xml, SettingsFixture(item.name + ".xml", xml));
    if (item.reloadXml)
    {
        EXPECT_EQ(item.reloadXml(), xml);
    }
}

} // namespace test
