// The XML in which an export describes itself (docs/formats/exports.md). Pure functions, for any thread.
#pragma once

#include "Export/ExportTypes.h"

#include <optional>

// Line breaks and other control characters, which XML cannot hold, are dropped.
std::string EscapeExportName(std::string_view name);
std::string UnescapeExportName(std::string_view text);

// One tag or element a line, each behind `linePrefix`. The length is left out when there is none.
std::string FormatExportation(const TExportation& description, std::string_view linePrefix, std::optional<uint64_t> length);

// Nothing when it is no whole description, has too many streams, or has a type that would lead out of the export's folder.
std::optional<TExportation> ParseExportation(std::string_view xml);
// Whole XML with the root "exportation", up to its closing tag, whatever ParseExportation makes of it.
bool HoldsExportation(std::string_view xml);
