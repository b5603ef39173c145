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

// These two own their points. LoadTVX replaces them all; both it and SaveTVX work on the branches below the current node.
class CQVListInputVirtual : public CQVPointList<CQVInputVirtual>
{
public:
    CQVInputVirtual* AddNew() { return Add(std::make_unique<CQVInputVirtual>()); }

    void LoadTVX(CQVTVX& tree);
    void SaveTVX(CQVTVX& tree) const;
    void SaveXML(CQVConfigFile& file) const;
};

class CQVListOutputVirtual : public CQVPointList<CQVOutputVirtual>
{
public:
    CQVOutputVirtual* AddNew() { return Add(std::make_unique<CQVOutputVirtual>()); }

    void LoadTVX(CQVTVX& tree);
    void SaveTVX(CQVTVX& tree) const;
    void SaveXML(CQVConfigFile& file) const;
};
