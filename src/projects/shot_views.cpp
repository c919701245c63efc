/*
 * Derives the texts, rows and chip looks of the shot views from a shot list, keeping no state of
 * its own. The board's rows come from filtering the shots SKU by SKU; a chip's state is worked out
 * first, and its symbol and opacity follow from that state alone.
 */
#include "projects/shot_views.h"

#include <algorithm>
#include <cmath>

namespace k58 {

bool showsShotDisplay(const std::optional<ShotList>& list, bool cropMode) {
    return list && !list->shots.empty() && !cropMode;
}

std::string shotDisplayTitle(const ShotList& list) {
    const Shot* shot = list.currentShot();
    return shot ? "Now: " + shot->label() : std::string("All shots done");
}

std::string shotDisplayProgress(const ShotList& list) {
    return std::to_string(list.doneCount()) + " of " + std::to_string(list.shots.size()) + " shots";
}

std::string shotSheetTitle(const std::optional<ShotList>& list) {
    return list ? "Shot list: " + list->name : std::string("Shot list");
}

std::string shotSheetProgress(const ShotList& list) {
    return std::to_string(list.doneCount()) + " of " + std::to_string(list.shots.size()) + " done \u00b7 " +
           std::to_string(list.reshootCount()) + " to reshoot";
}

std::string movesOnText(int n) {
    if (n <= 0) return "Move on: when I say";
    return "Move on after " + std::to_string(n) + " frame" + (n == 1 ? "" : "s");
}

int framesPerShotWithin(int value) { return std::clamp(value, 0, kMostFramesPerShot); }

bool passes(const Shot& shot, ShotFilter filter) {
    switch (filter) {
        // A shot with frames that is marked for a reshoot counts as open, so it passes both this
        // filter and the reshoot one, but not done.
        case ShotFilter::missing: return shot.isOpen();
        case ShotFilter::reshoot: return shot.reshoot;
        case ShotFilter::done: return shot.isDone();
        default: return true;
    }
}

std::vector<SkuRow> skuRows(const ShotList& list, ShotFilter filter) {
    std::vector<SkuRow> out;
    for (const auto& sku : list.skus()) {
        // Each SKU scans the whole list, so shots of one SKU that lie apart still share a row. The
        // row holds copies, which later changes to the list do not reach.
        SkuRow row{sku, {}, {}};
        for (const auto& s : list.shots)
            if (s.sku == sku && passes(s, filter)) row.shots.push_back(s);
        if (row.shots.empty()) continue;
        const Shot& first = row.shots.front();
        for (const std::string* part : {&first.title, &first.colourway}) {
            if (part->empty()) continue;
            if (!row.subtitle.empty()) row.subtitle += " \u00b7 ";
            row.subtitle += *part;
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<std::string> openMenuItems(const std::vector<std::string>& saved, bool listOpen) {
    std::vector<std::string> out = saved;
    if (listOpen) {
        out.push_back("");
        out.push_back("Turn Off Shot List");
    }
    return out;
}

ChipState chipState(const Shot& shot, const std::optional<Uuid>& current) {
    // The order is the precedence: a current shot marked for a reshoot shows as current, and a
    // marked one with frames shows as reshoot, not done.
    if (current && shot.id == *current) return ChipState::current;
    if (shot.reshoot) return ChipState::reshoot;
    if (!shot.files.empty()) return ChipState::done;
    return ChipState::noFrames;
}

const char* chipSymbol(ChipState state) {
    switch (state) {
        case ChipState::current: return "camera.fill";
        case ChipState::reshoot: return "arrow.counterclockwise";
        case ChipState::done: return "checkmark";
        default: return "circle";
    }
}

double chipOpacity(ChipState state) { return state == ChipState::current ? 0.35 : 0.16; }

std::string chipName(const Shot& shot) {
    if (!shot.angle.empty()) return shot.angle;
    if (!shot.colourway.empty()) return shot.colourway;
    return "Shot";
}

std::optional<int> chipCount(const Shot& shot) {
    if (shot.files.empty()) return std::nullopt;
    // Can be less than the number of files: IMG_1.CR3 and IMG_1.JPG in one folder count as one
    // frame.
    return shot.frameCount();
}

std::vector<std::string> chipMenu(const Shot& shot) {
    std::vector<std::string> out{shot.reshoot ? "Doesn't Need a Reshoot" : "Needs a Reshoot"};
    if (!shot.files.empty()) out.push_back("Show Last Frame");
    return out;
}

int chipColumns(double width) {
    if (!std::isfinite(width)) return 1;
    // n chips take 116n + 6(n - 1) points, which is 122n - 6, hence the 6 added to the width. At
    // 360 points 366 / 122 gives 3 columns, at 359 only 2. Infinite and NaN widths are turned away
    // above because converting them to int is undefined.
    return std::max(1, int(std::floor((width + 6) / (116 + 6))));
}

}  // namespace k58
