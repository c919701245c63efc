#pragma once
// The plan of a product shoot: one shot per picture to take (a SKU in a colourway from an
// angle), each collecting the frames filed to it, and the template that names them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uuid.h"

namespace k58 {

struct Shot {
    Uuid id = Uuid::random();
    std::string sku;
    std::string title;
    std::string colourway;
    std::string angle;
    std::vector<std::string> files;  // full paths of the frames filed to it, in filing order
    bool reshoot = false;

    // SKU, colourway and angle, the empty ones left out, joined by " · ".
    std::string label() const;
    // Open: no frames yet, or marked for a reshoot; done otherwise.
    bool isOpen() const { return files.empty() || reshoot; }
    bool isDone() const { return !isOpen(); }
    // The frames filed: distinct paths without their extension, so a raw file and its JPEG
    // count once.
    int frameCount() const;
    friend bool operator==(const Shot&, const Shot&) = default;
};

struct ShotList {
    static constexpr std::string_view defaultNaming = "{sku}_{colourway}_{angle}_{n}";
    // The most shots a list takes from a CSV file: far beyond a season's shoot, and a list
    // of them stays well within what the store reads back.
    static constexpr std::size_t maxShots = 100'000;

    std::string name;
    std::vector<Shot> shots;
    std::optional<Uuid> current;  // the shot the next frames are filed to
    std::string naming = std::string(defaultNaming);
    int framesPerShot = 1;  // frames after which filing moves on; 0 or less: never by itself
    std::vector<std::string> slateFrames;  // every file recognised as a slate

    // The distinct SKUs in order of first appearance.
    std::vector<std::string> skus() const;
    int doneCount() const;
    int reshootCount() const;
    const Shot* shot(const std::optional<Uuid>& id) const;
    Shot* shot(const std::optional<Uuid>& id);
    const Shot* currentShot() const { return shot(current); }
    // The next open shot after the one with that id, wrapping around (from the first shot
    // for none or an id not in the list); none when no shot is open.
    std::optional<Uuid> nextOpen(const std::optional<Uuid>& after) const;
    // The base name of frame n of the shot by the naming template (empty: "{sku}_{n}").
    std::string fileName(const Shot& shot, int n) const;
    friend bool operator==(const ShotList&, const ShotList&) = default;
};

// A list's file: one JSON object with sorted keys, pretty-printed unless `compact`.
std::string encodeShotList(const ShotList& list, bool compact = false);
// Strict: every key of the list and its shots is required but "current"; keys it does not
// know are ignored. None when anything is missing or of the wrong kind.
std::optional<ShotList> decodeShotList(std::string_view bytes);

// A path without its extension ("/a/IMG_1.CR3" gives "/a/IMG_1").
std::string pathWithoutExtension(const std::string& path);

}  // namespace k58
