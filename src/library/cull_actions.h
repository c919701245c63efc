#pragma once
// What culling results do to the catalogue and what they say: picking the best of each
// stack (and rejecting the rest) as one library undo step, and the summary of a run.
#include <map>
#include <string>
#include <vector>

#include <QUrl>

#include "library/culler.h"
#include "library/library_undo.h"

namespace k58 {

class CatalogueStore;
class LibraryHistory;

// "3 groups · 1 blurry · 0 with eyes closed" for the results of one run.
std::string cullSummary(const std::vector<CullResult>& results);

// Picks every best frame; with rejectRest also rejects the frames of stacks of two or more,
// the blurred and those with closed eyes that are not best. Every analysed photo ends with a
// record. Returns the number picked.
int pickBestOfStacks(CatalogueStore& store, LibraryHistory& history, const std::map<QUrl, CullResult>& cull,
                     bool rejectRest, const SidecarWriter& sidecars = xmpSidecarWriter());

// "Picked 4" or "Picked 4, rejected the rest of each group".
std::string pickedMessage(int picked, bool rejectRest);

}  // namespace k58
