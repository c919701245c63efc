#pragma once
// The edit history of a photo as named steps: the undo stack oldest first, the current
// edit, then the redo stack reversed. A step is addressed by its position in that list.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "colour/grade_snapshot.h"
#include "colour/look.h"
#include "edit/edit_settings.h"

namespace k58 {

struct HistoryStep {
    int id = 0;  // the position in the history, 0 for the oldest kept edit
    std::string label;
    bool isCurrent = false;
    bool isUndone = false;
    friend bool operator==(const HistoryStep&, const HistoryStep&) = default;
};

// The history list without copying the stacks.
struct HistoryList {
    const std::vector<EditSettings>& undo;
    const EditSettings& current;
    const std::vector<EditSettings>& redo;

    int size() const { return int(undo.size() + 1 + redo.size()); }
    int currentIndex() const { return int(undo.size()); }
    const EditSettings& operator[](int i) const;
};

// The name of the change that leads from edit `a` to edit `b` ("Exposure +0.50",
// "Contrast and Exposure", "Added pin", "Look: Matte"); `looks` name a chosen look.
std::string describeChange(const EditSettings& a, const EditSettings& b, const std::vector<Look>& looks);

// Every step, oldest first: "Opened" for the first, then the change that led to each.
std::vector<HistoryStep> historySteps(const HistoryList& list, const std::vector<Look>& looks);

// The positions whose edit some snapshot holds (the same compact JSON, crop included).
std::set<int> pinnedSteps(const HistoryList& list, const std::vector<GradeSnapshot>& snapshots);

// The display name of an edit member: a name of its own, the member written as words, or
// the member name itself when it has no row.
std::string memberDisplayName(const std::string& member);

}  // namespace k58
