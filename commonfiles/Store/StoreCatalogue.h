// The file ".db" of a store's index folder, which spares a start the reading of every file (docs/formats/store.md).
// One thread at a time uses the catalogue of a folder.
#pragma once

#include "Store/StoreFile.h"

// Nothing when it is missing, incomplete or foreign.
std::optional<std::vector<TFileRecord>> ReadCatalogue(const std::string& folder);

// A new file, then a rename, so that a failure leaves the previous catalogue whole. Answers 0, or the errno of the failure. The
// blocks of the next one are then allocated ahead, so that it is written whole even once the disk has no free block.
[[nodiscard]] int WriteCatalogue(const std::string& folder, std::span<const TFileRecord> records, bool ofDataStore);

bool HasCatalogue(const std::string& folder);

void DeleteCatalogue(const std::string& folder);
