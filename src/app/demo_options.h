#pragma once
// The demonstration options: applied once after the opened photo is first shown, in a
// fixed order, to put the window into a prepared state for a screenshot. Each row names its
// option (or, in brackets, the state it follows) and what it does to the model; an option
// without a row is ignored like any unknown one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edit/sub_records.h"

namespace k58 {

class ModelState;
struct ColorPin;

struct DemoRow {
    const char* option;
    std::function<void(ModelState&, const std::vector<std::string>& args)> apply;
};

// The rows in their order.
const std::vector<DemoRow>& demonstrationRows();
// Applies every row whose option is present.
void applyDemonstration(ModelState& model, const std::vector<std::string>& args);
// The last stage: on the Masks tab, or with --grid or --cull, waits (at most 20 s) for the
// masks and culling to finish and 0.6 s more before `then`; on the Colour tab waits (at most
// 20 s) for the colour cloud and puts its pins, range, harmony and snapshot; otherwise runs
// it at once.
void afterDemonstration(ModelState& model, const std::vector<std::string>& args, std::function<void()> then);
bool demonstrationWaitsForMasks(const ModelState& model, const std::vector<std::string>& args);

// The sheets --sheet names, in the order of their table; a sheet without `open` is not in
// this build and does nothing.
struct DemoSheet {
    const char* name;
    std::function<void(ModelState&)> open;
};
const std::vector<DemoSheet>& demonstrationSheets();

// The Lab's demonstration scenes --demo-builder names, in the order of their table. Each
// works through the Lab's model as the user would, on the base look below; "pick" and
// "zoom" wait (up to about ten seconds) for the Lab's picture first.
struct LabScene {
    const char* name;
    std::function<void(ModelState&)> stage;
};
// The base look every --demo-builder run builds: the Lab opened on the current photo,
// three ingredients (the last two grouped), named "Coastal Evening", with a dial "Coastal"
// at 70 on its Teal & Orange layer.
void buildLabDemonstration(ModelState& model);
const std::vector<LabScene>& labDemonstrationScenes();
// The scene named after --demo-builder; none for a name that matches no scene, or none given.
const LabScene* labSceneFor(const std::vector<std::string>& args);

// Numbers split on ",", empty pieces and pieces that are not numbers dropped.
std::vector<double> numberList(const std::string& text);

// A value of --pin-move: the hue, chroma and lightness moves, three finite numbers; none
// for any other value.
struct PinMove {
    double hue = 0, chroma = 0, lightness = 0;
};
std::optional<PinMove> pinMove(const std::string& text);
// The move put on a pin, clamped: hue to ±180 degrees, chroma so the pin's own stays within
// 0…0.37, lightness to ±0.6.
void movePin(ColorPin& pin, const PinMove& move);

// A value of --removal: x, y pairs (source fractions, 0…1) and a final radius (a fraction of
// the long edge, above 0 and at most 1), an odd count above 2. None when any piece is not a
// finite number in its range, so nothing from the command line reaches the edit unchecked.
struct RemovalStroke {
    std::vector<Point> points;
    double radius = 0;
};
std::optional<RemovalStroke> removalStroke(const std::string& text);

}  // namespace k58
