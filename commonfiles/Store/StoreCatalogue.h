// The file ".db" of a store's index folder, which spares a start the reading of every file, and its note ".shift", which keeps
// the clock's shift of the files beside it, so that the loss of either leaves the real age of every file known
// (docs/formats/store.md). One thread at a time uses the catalogue of a folder.
#pragma once

#include "Store/StoreFile.h"

#include <unordered_map>

// Anything but a file in the place of a file that the store writes, or of its draft (a directory, a link, a pipe), would refuse
// every write to come: it is renamed `.rejected-<date>`, with one warning that names what it stood in the way of.
void SetAsideFromWay(const std::string& path, std::string_view writing);

// Nothing when it is missing, incomplete or foreign.
std::optional<std::vector<TFileRecord>> ReadCatalogue(const std::string& folder);

// A new file, then a rename, so that a failure leaves the previous catalogue whole. Answers 0, or the errno of the failure. The
// blocks of the next one are then allocated ahead, so that it is written whole even once the disk has no free block.
[[nodiscard]] int WriteCatalogue(const std::string& folder, std::span<const TFileRecord> records, bool ofDataStore);

bool HasCatalogue(const std::string& folder);

// By file GUID, in FILETIME units, of the closed files whose shift is not 0.
using ClockShifts = std::unordered_map<CQVGUID, int64_t>;

// What the note says; empty when there is none. One that cannot be read is said, and set aside when it is no file.
ClockShifts ReadClockShifts(const std::string& folder);

// The note's text for these files; empty when none of them has a shift.
std::string FormatClockShifts(std::span<const TFileRecord> records);

// An empty text removes the note. Answers 0, or the errno of the failure, which leaves the note before it whole.
[[nodiscard]] int WriteClockShifts(const std::string& folder, const std::string& text);
