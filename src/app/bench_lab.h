#pragma once
// The Lab's timings in the drag benchmark, on the open photo with a look of three layers:
// "lab-proof" drags the top layer's Strength at a pointer's pace with the stage on the proof
// board, timing each step from its write to the board's painted redraw, and how long the
// board takes to show the last step's render; "lab-modes" switches the stage through its
// four modes, each timed to its painted frame; "lab-rows" drags a layer row to the top of
// the list and back, each drop timed to the painted list.
#include <string>

namespace k58 {

class ModelState;

bool isLabBenchKey(const std::string& key);
// Starts the run; prints its BENCH lines when done and, with quit, ends the process.
void benchLab(ModelState& model, int steps, const std::string& key, bool quit);

}  // namespace k58
