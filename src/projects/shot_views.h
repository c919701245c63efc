#pragma once
// What the shot display, the shot-list sheet and its board show, as functions of the list.
#include <optional>
#include <string>
#include <vector>

#include "projects/shot_list.h"

namespace k58 {

// ---- The shot display over the photo ----
// Shown while a list with shots is open and the crop is not being set.
bool showsShotDisplay(const std::optional<ShotList>& list, bool cropMode);
// "Now: AB12 · Navy · front", or "All shots done" without a current shot.
std::string shotDisplayTitle(const ShotList& list);
// "2 of 9 shots".
std::string shotDisplayProgress(const ShotList& list);

// ---- The shot-list sheet ----
// "Shot list: NAME", or "Shot list" without a list.
std::string shotSheetTitle(const std::optional<ShotList>& list);
// "4 of 12 done · 1 to reshoot".
std::string shotSheetProgress(const ShotList& list);
// The frames-per-shot stepper: "Move on: when I say" at 0, "Move on after 1 frame", "… 3 frames".
std::string movesOnText(int framesPerShot);
inline constexpr int kMostFramesPerShot = 20;
// The stepper's value kept within 0…20.
int framesPerShotWithin(int value);

// The board's filter: 0 all, 1 missing (not done), 2 marked for a reshoot, 3 done.
enum class ShotFilter { all = 0, missing = 1, reshoot = 2, done = 3 };
bool passes(const Shot& shot, ShotFilter filter);

struct SkuRow {
    std::string sku;
    std::string subtitle;     // the first passing shot's title and colourway, " · " between
    std::vector<Shot> shots;  // the passing shots, in list order
};
// One row per SKU with a passing shot, in the order of the SKUs.
std::vector<SkuRow> skuRows(const ShotList& list, ShotFilter filter);

// The "Open" menu: the saved lists' names, then (with a list open) a divider (an empty item)
// and "Turn Off Shot List".
std::vector<std::string> openMenuItems(const std::vector<std::string>& saved, bool listOpen);

// ---- A shot's chip on the board ----
enum class ChipState { current, reshoot, done, noFrames };
ChipState chipState(const Shot& shot, const std::optional<Uuid>& current);
// The state's symbol name ("camera.fill", "arrow.counterclockwise", "checkmark", "circle").
const char* chipSymbol(ChipState state);
// The background's opacity of the state's colour: 0.35 for the current chip, 0.16 else.
double chipOpacity(ChipState state);
// The angle, else the colourway, else "Shot".
std::string chipName(const Shot& shot);
// The frame count shown, none without frames.
std::optional<int> chipCount(const Shot& shot);
// The context menu: "Needs a Reshoot" or "Doesn't Need a Reshoot", then "Show Last Frame" when
// the shot has frames.
std::vector<std::string> chipMenu(const Shot& shot);
// How many chip columns of at least 116 points with 6 between fit the width (at least one).
int chipColumns(double width);

}  // namespace k58
