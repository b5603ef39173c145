// The pages of the PTZ list nodes. They show nothing: "Ajouter" makes a preset or a tour of the camera's PTZ manager, or a PTZ
// selection of the automaton, under the same translated name each time. GUI thread only.
#pragma once

#include "Pages/ItemListPage.h"

class CQVPeriphBasic;

class CQVPropPageListPrepos final : public ItemListPage
{
public:
    CQVPropPageListPrepos() : ItemListPage("Nouvelle préposition") {}
    void SetObject(const CQVTreeObject& node) override;

private:
    CQVObject& AppendItem() override; // the camera runs for half a second, so that its driver stores the preset

    CQVPeriphBasic* m_device = nullptr;
};

class CQVPropPageListRondes final : public ItemListPage
{
public:
    CQVPropPageListRondes() : ItemListPage("Nouvelle ronde") {}
    void SetObject(const CQVTreeObject& node) override;

private:
    CQVObject& AppendItem() override;

    CQVPeriphBasic* m_device = nullptr;
};

class CQVPropPageListPTZSelection final : public ItemListPage
{
public:
    CQVPropPageListPTZSelection() : ItemListPage("Nouvelle sélection PTZ") {}

private:
    CQVObject& AppendItem() override;
};
