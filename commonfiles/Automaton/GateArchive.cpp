/*
 * Lets one exchange routine both load and save, in either of two formats. Each call goes to m_tree
 * if there is one and otherwise to m_file, under the name that the key holds for that format, and
 * m_loading picks the direction. Sections and Section run further calls inside a branch or node.
 */
#include "Automaton/GateArchive.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

void GateArchive::Value(TKey key, int32_t& value)
{
    // The cast drops the answer of the read, so the caller is not told whether it succeeded.
    if (m_tree)
        m_loading ? void(m_tree->GetInt(key.tree, value)) : m_tree->AddInt(key.tree, value);
    else
        m_loading ? void(m_file->GetInt(key.xml, value)) : m_file->AddInt(key.xml, value);
}

void GateArchive::Value(TKey key, uint32_t& value)
{
    if (m_tree)
        m_loading ? void(m_tree->GetInt(key.tree, value)) : m_tree->AddInt(key.tree, value);
    else
        m_loading ? void(m_file->GetUInt(key.xml, value)) : m_file->AddUInt(key.xml, value);
}

void GateArchive::Value(TKey key, bool& value)
{
    // Starts from the present value, so a read that leaves number alone leaves the flag alone too.
    int32_t number = value;
    Value(key, number);
    if (m_loading)
        value = number != 0;
}

void GateArchive::Value(TKey key, std::string& value)
{
    if (m_tree)
        m_loading ? void(m_tree->GetString(key.tree, value)) : m_tree->AddString(key.tree, value);
    else
        m_loading ? void(m_file->GetString(key.xml, value)) : m_file->AddString(key.xml, value);
}

void GateArchive::Value(TKey key, CQVGUID& value)
{
    if (m_tree)
        m_loading ? void(m_tree->GetGUID(key.tree, value)) : m_tree->AddGUID(key.tree, value);
    else
        m_loading ? void(m_file->GetGUID(key.xml, value)) : m_file->AddGUID(key.xml, value);
}

void GateArchive::Values(TKey key, std::span<int32_t> values)
{
    if (!m_loading)
    {
        for (int32_t& value : values)
            Value(key, value);
        return;
    }
    // The shorter side sets the count: three stored numbers fill the first three of a span of five
    // and leave two as they were; of seven stored, the last two are dropped.
    const std::vector<int32_t> stored = m_tree ? m_tree->GetInts(key.tree) : m_file->GetInts(key.xml);
    std::copy_n(stored.begin(), std::min(stored.size(), values.size()), values.begin());
}

// The count matters only when saving. Loading calls back once for each stored section, so the
// index can reach count and beyond.
void GateArchive::Sections(TKey key, size_t count, const std::function<void(size_t)>& exchange)
{
    size_t index = 0;
    const auto next = [&] { exchange(index++); };
    if (m_loading)
        return m_tree ? m_tree->ForEachBranch(key.tree, next) : m_file->ForEachNode(key.xml, next);
    while (index < count)
    {
        if (m_tree)
        {
            // Held in a variable so that it lives until next() has written the contents.
            const auto branch = m_tree->WriteBranch(key.tree);
            next();
        }
        else
        {
            const auto node = m_file->WriteNode(key.xml);
            next();
        }
    }
}

void GateArchive::Section(TKey key, const std::function<void()>& exchange)
{
    // Loading takes the first section and skips others of the same key; with none, exchange is not
    // called.
    Sections(key, 1, [&](size_t index) {
        if (index == 0)
            exchange();
    });
}
