/*
 * Fills a combo box with analysis rates, each carrying its interval.
 */
#include "Pages/Analytics/AnalysisFrequencies.h"

#include "System/App/QVDico.h"

namespace
{

constexpr int kRates[] = {25, 20, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1};
constexpr int kSecondMs = 1000;

} // namespace

void FillFrequencies(CQVComboBox& list)
{
    list.clear();
    // The texts added below are already translated.
    list.SetTranslateItems(false);
    list.AddItem(Translate("Tout analyser"), 0);
    // Integer division drops the fraction: 12 images a second give 83 ms.
    for (const int rate : kRates)
        list.AddItem(std::to_string(rate) + " " + Translate("image(s) par seconde"), kSecondMs / rate);
}
