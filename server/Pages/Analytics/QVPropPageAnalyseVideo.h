// The page of "Analyse vidéo": the engines of which a filter can be made. "Ajouter" makes one of the selected engine, with no
// camera yet. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"

class QTreeWidget;

class CQVPropPageAnalyseVideo final : public CQVMyPropertyPage
{
public:
    CQVPropPageAnalyseVideo();

    void SetObject(const CQVTreeObject& node) override;
    CQVObject* Add() override;

private:
    QTreeWidget* m_types;
};
