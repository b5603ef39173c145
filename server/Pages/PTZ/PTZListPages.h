// The pages of the PTZ list nodes. They show nothing: "Ajouter" makes a preset or a tour of the camera's PTZ manager, or a PTZ
// selection of the automaton, under the same translated name each time. GUI thread only.
#pragma once

#include "Pages/ItemListPage.h"

class CQVAutomate;
class CQVPeriphBasic;

class CQVPropPageListPrepos final : public ItemListPage
{
public:
    CQVPropPageListPrepos()
        : ItemListPage("Nouvelle préposition",
                       "Les prépositions de la caméra : des positions enregistrées où l'envoyer d'un clic ou sur un événement.")
    {
    }
    void SetObject(const CQVTreeObject& node) override;

private:
    CQVObject& AppendItem() override; // the camera runs for half a second, so that its driver stores the preset

    CQVPeriphBasic* m_device = nullptr;
};

class CQVPropPageListRondes final : public ItemListPage
{
public:
    CQVPropPageListRondes()
        : ItemListPage("Nouvelle ronde", "Les rondes de la caméra : des suites de prépositions qu'elle parcourt tour à tour.")
    {
    }
    void SetObject(const CQVTreeObject& node) override;

private:
    CQVObject& AppendItem() override;

    CQVPeriphBasic* m_device = nullptr;
};

class CQVPropPageListPTZSelection final : public ItemListPage
{
public:
    explicit CQVPropPageListPTZSelection(CQVAutomate& automaton)
        : ItemListPage("Nouvelle sélection PTZ",
                       "Les sélections PTZ : chacune envoie une caméra à une préposition quand un événement survient."),
          m_automaton(automaton)
    {
    }

private:
    CQVObject& AppendItem() override;

    CQVAutomate& m_automaton;
};
