#pragma once
// What the Lab's check group keeps from step to step, and its local colour functions. Each
// step is a coroutine over this state; a step that has to end the group sets `ended`.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "colour/color_space.h"
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "looks/ingredient.h"
#include "looks/look_layer.h"
#include "looks/look_stack.h"
#include "platform/uuid.h"
#include "selftest/task.h"

namespace k58 {

class ModelState;
class LookBuilder;

namespace labcheck {

// Skin, blue, grey, shadow, highlight, green and red, sRGB-encoded.
inline const std::array<Vec3, 7> colours{Vec3{0.85, 0.60, 0.48}, Vec3{0.20, 0.35, 0.75}, Vec3{0.50, 0.50, 0.50},
                                         Vec3{0.12, 0.10, 0.10}, Vec3{0.90, 0.88, 0.85}, Vec3{0.30, 0.60, 0.25},
                                         Vec3{0.95, 0.30, 0.20}};
inline const Vec3& skin = colours[0];
inline const Vec3& blue = colours[1];
inline const Vec3& grey = colours[2];
inline const Vec3& shadow = colours[3];
inline const Vec3& highlight = colours[4];

struct State {
    ModelState& model;
    LookBuilder* builder = nullptr;
    EditSettings editBefore{};
    Uuid matteID{};
    bool proofShown = false;      // the proof-board wait that ends the first step
    std::optional<Look> saved{};  // the first look saved to My Looks
    bool onPhoto = false;         // the workspace wait before the Lab's window checks
    bool proofChecks = false;     // the proof board's look checks came
    bool sideBySide = false;      // both variants drawn side by side
    bool labPhoto = false;        // the wait for the Lab's base picture before picking on it
    bool ended = false;           // an early end: no later step runs
};

// The colour as the stack evaluates it.
Vec3 px(const LookStack& stack, const Vec3& c);
// OKLCh of a colour clamped to 0…1: lightness, chroma and hue in degrees (0…360).
Vec3 lch(const Vec3& c);
// OKLab of a colour clamped to 0…1.
Vec3 oklab(const Vec3& c);
// The signed turn from hue a to hue b along the shorter arc (−180…180).
double hueTurn(double a, double b);
// The absolute difference of two hues, wrapped to 0…180.
double hueDifference(double a, double b);
double distance(const Vec3& a, const Vec3& b);
Vec3 clamped(const Vec3& c);
// A colour-fill layer "Fill".
LookLayer fill(const Vec3& colour, LayerBlend blend);
// A "New Look" stack of one copy of the layer at that amount.
LookStack at(const LookLayer& layer, double amount);
// An adjustment layer "Adjust" with its recipe changed.
LookLayer adjust(const std::function<void(LookRecipe&)>& recipe);
const Ingredient& ing(const std::string& id);
// 128 × 8 pixels whose columns run through f(i / 127), each channel as 255 × value
// truncated, in sRGB without alpha; a null picture when it cannot be made.
QImage strip(const std::function<Vec3(double)>& f);
// Whether every test colour comes through both stacks within `tolerance` of each other.
bool sameOnColours(const LookStack& a, const LookStack& b, double tolerance);

// The steps, in run order.
Task layerMaths(State& s);
Task stackEditing(State& s);
Task savingAndVersions(State& s);
Task applyAndSnapshots(State& s);
void lookDials(State& s);
void customDialsAndMix(State& s);
void variations(State& s);
void variants(State& s);
Task evenOutAndWorkspace(State& s);
Task labWindow(State& s);
Task colourShiftAndPick(State& s);
Task photoPickAndCurves(State& s);
void basicControls(State& s);
void monoAndCalibration(State& s);
Task extras(State& s);
void myIngredients(State& s);
Task lookChecks(State& s);
Task proofSets(State& s);
Task sideBySideAndExport(State& s);
void snapshotsArrowsTiles(State& s);
Task histogramAndZoom(State& s);
Task clippingAndEnd(State& s);

}  // namespace labcheck
}  // namespace k58
