/*
 * Joins the undo and redo lists into one list in time order, reading redo backwards because its
 * next step is stored last.
 */
#include "ui/lab/history_rows.h"

namespace k58 {

std::vector<HistoryRow> historyRows(const std::vector<LookBuilder::Step>& undo,
                                    const std::vector<LookBuilder::Step>& redo) {
    std::vector<HistoryRow> rows;
    rows.push_back({"Start", undo.empty(), false, 0});
    // With undo steps A and B, a click on A leaves 1 step, and B is current.
    for (std::size_t i = 0; i < undo.size(); ++i) rows.push_back({undo[i].name, i + 1 == undo.size(), false, int(i + 1)});
    for (auto it = redo.rbegin(); it != redo.rend(); ++it) rows.push_back({it->name, false, true, std::nullopt});
    return rows;
}

}  // namespace k58
