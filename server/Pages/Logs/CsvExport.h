// What the two log pages share: asking for a CSV file, and telling the operator how writing it went. GUI thread only.
#pragma once

#include "Toolkit/Prompts.h"

#include <functional>

inline void RunCsvExport(QWidget* page, const std::function<bool(const std::string& path)>& write)
{
    const std::optional<std::string> path = BrowseForFileToSave(page, "csv");
    if (!path)
        return;
    if (write(*path))
        ShowMessage(page, "Exportation effectuée !", MessageKind::Information);
    else
        ShowMessage(page, "Un problème a été rencontré lors de l'exportation !");
}
