#pragma once
// "Retailer presets.json" in the support folder: the user's retailer presets, one JSON list,
// never a built-in one. It is read strictly: one preset that does not decode fails the whole
// file, which is then kept (set aside as "NAME (damaged)" before anything replaces it).
#include <filesystem>
#include <vector>

#include "retail/retailer_spec.h"

namespace k58 {

namespace RetailStore {

std::filesystem::path file();

// What a start-up read gave: the user's presets in file order, and whether a file was there
// that did not read (its presets are not offered, and the user has been told).
struct UserSpecs {
    std::vector<RetailerSpec> specs;
    bool damaged = false;
};
UserSpecs readUserSpecs();

// The list offered to the user: the built-ins in their order, then the user's presets.
std::vector<RetailerSpec> startList();

// Writes the presets of `list` that are not built in, in their order, pretty-printed with
// sorted keys, atomically. A file there that does not read is set aside first. Failures are
// logged; nothing is thrown and the caller's list stands. False when the file was not written.
bool save(const std::vector<RetailerSpec>& list);

}  // namespace RetailStore

}  // namespace k58
