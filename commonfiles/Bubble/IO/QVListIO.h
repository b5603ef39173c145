// The lists of points. Like every CQVList they take no lock themselves: threads that share one hold its Lock().
#pragma once

#include "Bubble/IO/QVInputs.h"
#include "Bubble/IO/QVOutputs.h"
#include "System/Containers/QVList.h"

template <class Point, class Pointer = std::unique_ptr<Point>>
class CQVPointList : public CQVList<Point, Pointer>
{
public:
    Point* FindByGUID(CQVGUID guid) const
    {
        return this->FindIf([guid](const Point& point) { return point.GetGUID() == guid; });
    }
};

// Points that others own.
class CQVListIOBasic : public CQVPointList<CQVIOBasic, CQVIOBasic*>
{
};

// Points that the list owns. Loading replaces them all; both ways work on the sections below the current one.
template <class Point>
class CQVOwnedPointList : public CQVPointList<Point>, public SettingsForms<CQVOwnedPointList<Point>>
{
public:
    explicit CQVOwnedPointList(SettingsArchive::TKey key) : m_key(key) {}

    Point* AddNew() { return this->Add(std::make_unique<Point>()); }

    void Exchange(SettingsArchive& archive)
    {
        if (archive.IsLoading())
            this->DeleteAll();
        archive.Each(
            m_key, *this, [&] { return AddNew(); }, SettingsArchive::Placement::Replace);
    }

private:
    SettingsArchive::TKey m_key;
};

class CQVListInputVirtual : public CQVOwnedPointList<CQVInputVirtual>
{
public:
    CQVListInputVirtual() : CQVOwnedPointList({"VINPUT", "virtual-input"}) {}
};

class CQVListOutputVirtual : public CQVOwnedPointList<CQVOutputVirtual>
{
public:
    CQVListOutputVirtual() : CQVOwnedPointList({"VOUTPUT", "virtual-output"}) {}
};
