#pragma once
// The drag benchmark: a simulated slider drag on one control of the current edit, started
// once the window is idle (no render, nor the work it does ahead of a drag), at the pace of a
// pointer's motion events, timing what reaches the screen: from each value's
// write to the paint of the first frame that shows it or a later value, and the frames
// shown; then the drag's last frame against the settled frame that follows it (asked for
// when none comes by itself). Then look clicks, each timed to the paint of the first frame showing its look and to
// the paint of its settled frame (the film's effects drawn, as an export shows them).
// The key "pin" drags a colour pin on the Colour tab (Twist) instead of a slider; the key
// "brush" paints a stroke of the mask brush on the Masks tab, one dab per step; the key "spot"
// drags a heal spot with the retouch tool; the key "proof" switches soft proofing on and off
// (bench_proof.cpp).
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace k58 {

class ModelState;

// The summary of measured times (milliseconds): median at n/2, p90 at ⌊0.9·n⌋.
struct DragTimes {
    double median = 0, p90 = 0, max = 0;
};
DragTimes summariseIntervals(std::vector<double> intervals);

// The value of step i on a control ranging lower…upper: sin(i/5)·(upper−lower)·0.3 + mid.
double dragValue(int step, double lower, double upper);

// What one drag measured: for each step written, the time to the first paint showing it
// or a later step (none when never shown), and for each frame shown, the time from its
// step's write to its paint.
struct DragFrames {
    std::vector<double> stepLatency;
    std::vector<double> frameLatency;
};

// The drag's BENCH line.
std::string dragLine(const std::string& key, int steps, const DragFrames& frames);
// Its first frame apart from the median of the later ones (a first frame may make what the
// later ones reuse).
std::string firstFrameLine(const std::string& key, const DragFrames& frames);

// The largest difference of two pictures' red, green or blue in 8-bit codes, and how many
// pixels differ by more than `beyond` codes; none when their sizes differ or one is empty.
struct PictureDifference {
    int maxCodes = 0;
    long long pixelsBeyond = 0;
};
std::optional<PictureDifference> pictureDifference(const QImage& a, const QImage& b, int beyond = 2);

// Starts the drag with the window grown so the preview's long edge can be `previewEdge`
// pixels; prints the BENCH lines when done and, with quit, ends the process. With
// `exportBehind`, the window's export queue is given that many exports of the open photo
// (into the support folder) once the window is idle, and the drag starts once they run.
void benchDrag(ModelState& model, int steps, const std::string& key, bool quit, int previewEdge = 1600,
               int exportBehind = 0);
// Soft proofing switched on and off `steps` times; the time from each switch to its frame.
void benchProof(ModelState& model, int steps, bool quit);

}  // namespace k58
