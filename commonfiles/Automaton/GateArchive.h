// One of the four ways in which settings travel: into or out of the configuration tree or the XML form. A gate lists its settings
// once, and the archive moves them. A missing key keeps its value. A short-lived view, for one thread.
#pragma once

#include "System/QVGUID.h"

#include <functional>
#include <span>
#include <string>

class CQVConfigFile;
class CQVTVX;

class GateArchive
{
public:
    enum class Direction
    {
        Save,
        Load
    };

    struct TKey
    {
        std::string_view tree;
        std::string_view xml;
    };

    GateArchive(CQVTVX& tree, Direction direction) : m_tree(&tree), m_loading(direction == Direction::Load) {}
    GateArchive(CQVConfigFile& file, Direction direction) : m_file(&file), m_loading(direction == Direction::Load) {}

    bool IsLoading() const { return m_loading; }
    bool IsXml() const { return m_file != nullptr; }

    void Value(TKey key, int32_t& value);
    void Value(TKey key, uint32_t& value);
    void Value(TKey key, bool& value);
    void Value(TKey key, std::string& value);
    void Value(TKey key, CQVGUID& value);
    void Values(TKey key, std::span<int32_t> values); // the key repeats

    // `exchange` runs inside each section: `count` new ones when saving, however many there are when loading.
    void Sections(TKey key, size_t count, const std::function<void(size_t index)>& exchange);
    void Section(TKey key, const std::function<void()>& exchange);

    // For what has the four operations itself.
    template <class T>
    void Object(T& object)
    {
        if (m_tree)
            m_loading ? object.LoadTVX(*m_tree) : object.SaveTVX(*m_tree);
        else
            m_loading ? object.LoadXML(*m_file) : object.SaveXML(*m_file);
    }

private:
    CQVTVX* m_tree = nullptr;
    CQVConfigFile* m_file = nullptr;
    bool m_loading;
};
