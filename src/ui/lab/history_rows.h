#pragma once
// The Lab's history list as rows: "Start", the undo steps oldest first, then the undone
// steps that redo brings back, the next one first. A plain function, so it is tested
// without a window.
#include <optional>
#include <string>
#include <vector>

#include "looks/look_builder.h"

namespace k58 {

struct HistoryRow {
    std::string name;
    bool current = false;
    bool undone = false;           // drawn dimmed; takes no clicks
    std::optional<int> goBackTo;   // the undo steps left after a click on it
    friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

std::vector<HistoryRow> historyRows(const std::vector<LookBuilder::Step>& undo,
                                    const std::vector<LookBuilder::Step>& redo);

}  // namespace k58
