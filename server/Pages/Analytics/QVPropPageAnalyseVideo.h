// The page of "Analyse vidéo": the engines of which a filter can be made. "Ajouter" makes one of the selected engine, with no
// camera yet. GUI thread only.
#pragma once

#include "Pages/QVMyPropertyPage.h"

class QTreeWidget;

class CQVListBubbleFilterAnalyse;

class CQVPropPageAnalyseVideo final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageAnalyseVideo(CQVListBubbleFilterAnalyse& filters);

    void SetObject(const CQVTreeObject& node) override;
    CQVObject* Add() override;

private:
    CQVListBubbleFilterAnalyse& m_filters;
    QTreeWidget* m_types;
};
