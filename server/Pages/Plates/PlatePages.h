// The pages of the plate lists and of the plate scenarios that check a reader's plates against them. Plates change at once; the
// names and a scenario's choices when the page applies. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/ItemListPage.h"
#include "Pages/ObjectChoice.h"

#include <optional>

class CQVBubbleFilterAnalysePlaque;
class CQVIOBasic;
class CQVListBubbleFilterAnalyse;
class CQVListPlaque;
class CQVPlaque;
class QLabel;
class QListWidget;

// A plate file: Windows-1252 lines ended by CR LF. One made elsewhere may be UTF-8, with or without its mark, and may part the
// plates with commas, semicolons or bare line ends; runs of them part nothing.
std::vector<std::string> ReadPlateFile(std::string_view bytes);
std::string WritePlateFile(const std::vector<std::string>& plates);

// Why a plate scenario's point can never fire, in French (translated on display): no plate reader on the site, or none chosen
// for its scenario. Empty for a point that plates may raise and for every other point.
std::string_view FindWhyPlatePointIsSilent(const CQVIOBasic& point, const CQVListBubbleFilterAnalyse& filters);

class CQVPropPageListPlaque final : public ItemListPage
{
public:
    explicit CQVPropPageListPlaque(CQVListPlaque& lists)
        : ItemListPage("Nouvelle liste", "Les listes de plaques d'immatriculation que les scénarios comparent aux plaques lues."),
          m_lists(lists)
    {
    }

private:
    CQVObject& AppendItem() override;

    CQVListPlaque& m_lists;
};

class CQVPropPagePlaque final : public CQVMyPropertyPage
{
public:
    // The analysis filters tell whether anything reads the list.
    CQVPropPagePlaque(CQVListPlaque& lists, const CQVListBubbleFilterAnalyse& filters);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnAddPlate();
    void OnRemovePlate();
    void EnablePlateButtons() const; // each while it has something to act on
    void OnImport();
    void OnExport();
    void ApplyAndShow();

    CQVListPlaque& m_lists;
    const CQVListBubbleFilterAnalyse& m_filters;
    CQVPlaque* m_list = nullptr;
    bool m_filling = false;
    CQVEdit* m_name;
    CQVEdit* m_plate;
    QListWidget* m_plates;
    QLabel* m_count;
    QWidget* m_addPlate;
    QWidget* m_removePlate;
    QLabel* m_missingReader;
};

class CQVPropPageListPlaqueScenario final : public ItemListPage
{
public:
    explicit CQVPropPageListPlaqueScenario(CQVListBubbleFilterAnalyse& filters)
        : ItemListPage("Nouveau scénario", "Les scénarios : ce que le serveur fait quand une caméra lit une plaque d'une liste."),
          m_filters(filters)
    {
    }

private:
    CQVObject& AppendItem() override;

    CQVListBubbleFilterAnalyse& m_filters;
};

class CQVPropPagePlaqueScenario final : public CQVMyPropertyPage
{
public:
    // The scenarios are analysis filters, among the plate readers that they follow.
    CQVPropPagePlaqueScenario(CQVListBubbleFilterAnalyse& filters, const CQVListPlaque& lists);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    CQVListBubbleFilterAnalyse& m_filters;
    const CQVListPlaque& m_plateLists;
    CQVBubbleFilterAnalysePlaque* m_scenario = nullptr;
    bool m_filling = false;
    CQVEdit* m_name;
    CQVComboBox* m_readerList;
    std::optional<ObjectChoice> m_reader;
    QListWidget* m_lists;
    QLabel* m_missingReader;

    void ShowWhetherReaderIsMissing();
};
