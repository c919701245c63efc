#pragma once
// The drag benchmark: a simulated slider drag on one control of the current edit, one step
// per turn of the main queue, timing the intervals between the steps.
#include <string>
#include <vector>

namespace k58 {

class AppModel;

// The summary of the measured intervals (milliseconds): median at n/2, p90 at ⌊0.9·n⌋.
struct DragTimes {
    double median = 0, p90 = 0, max = 0;
};
DragTimes summariseIntervals(std::vector<double> intervals);

// The value of step i on a control ranging lower…upper: sin(i/5)·(upper−lower)·0.3 + mid.
double dragValue(int step, double lower, double upper);

// Starts the drag; prints the BENCH line when done and, with quit, ends the process.
void benchDrag(AppModel& model, int steps, const std::string& key, bool quit);

}  // namespace k58
