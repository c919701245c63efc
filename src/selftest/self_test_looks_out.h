#pragma once
// The self-test's checks of looks leaving the program: Add to Lightroom, video LUTs, Lightroom
// import and hand-off, looks for sale (versions, Capture One styles, the pack) and camera LUTs.
#include "selftest/task.h"

namespace k58 {

class ModelState;
struct EditSettings;

namespace LooksOutChecks {

// "Add to Lightroom writes a profile and a preset", then the hand-off of a built-in look cleared.
void addToLightroom(ModelState& model);
// The neutral grade as an identity LUT, S-Log3 brightening flat log grey, the DCTL's table.
void videoLUTs(ModelState& model);
// The Colour tab reaches the video LUTs.
void colourTabInLUTs(ModelState& model);
// A profile read back as the look, a folder imported through the window, Add to Lightroom's
// import file, and All My Looks.
Task lightroom(ModelState& model);
// Versions, Capture One styles and a whole look pack of "Test Dusk".
Task looksForSale(ModelState& model);
// The recipe the film checks start from: film on, nothing of it set, no sharpening.
EditSettings filmLabBase();
// Short-named 33-point camera LUTs with their how-to.
void cameraLUTs(ModelState& model);

}  // namespace LooksOutChecks
}  // namespace k58
