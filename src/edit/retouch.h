#pragma once
// Retouching kept in the edit: healed or cloned spots, and painted object removals.
#include <nlohmann/json_fwd.hpp>

#include "edit/sub_records.h"
#include "platform/uuid.h"

namespace k58 {

// One circular correction. Positions are fractions of the decoded source (origin top left),
// the radius a fraction of its long edge; nothing constrains the values.
struct RetouchSpot {
    Uuid id = Uuid::random();
    bool heal = true;  // false: clone exactly
    double x = 0.5;
    double y = 0.5;
    double sx = 0.5;  // centre of the source patch
    double sy = 0.5;
    double radius = 0.015;
    double feather = 0.5;
    double opacity = 1.0;
    bool soften = false;  // soften in place; the source is then unused

    friend bool operator==(const RetouchSpot&, const RetouchSpot&) = default;
};

// Reading is tolerant per key: an absent, null or mistyped key takes its default (a missing
// id a new random one). Only a value that is not an object fails.
nlohmann::json toJson(const RetouchSpot&);
RetouchSpot fromJson(const nlohmann::json&, RetouchSpot*);

// One painted removal; strokes are in source fractions, radius a fraction of the long edge.
struct RemoveRegion {
    Uuid id = Uuid::random();
    std::vector<BrushLayer::Stroke> strokes;

    friend bool operator==(const RemoveRegion&, const RemoveRegion&) = default;
};

// Reading: a missing, null or malformed "id" gives a new random id, a missing, null or
// malformed "strokes" an empty list. Only a value that is not an object fails.
nlohmann::json toJson(const RemoveRegion&);
RemoveRegion fromJson(const nlohmann::json&, RemoveRegion*);

}  // namespace k58
