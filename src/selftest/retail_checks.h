#pragma once
// The self-test's retail, lint, garment and cut-out checks (self_test_retail.cpp): pictures
// drawn here, run through the retail tools and held to fixed limits.
#include <filesystem>

#include "selftest/task.h"

namespace k58 {
class ModelState;
}

namespace k58::retailcheck {

// The retail render, file names, the lint finder, the ghost mannequin and recolouring.
void retailLintAndGarments();
// The transparent cutout and its PNG, written into `folder`.
void cutouts(const std::filesystem::path& folder);
// With --reference: a set of three copies of that photo, one brighter and warmer, checked
// for consistency on the window model and matched; the window's photos are put back after.
Task consistency(ModelState& model, const std::filesystem::path& folder);

}  // namespace k58::retailcheck
