#pragma once
// An open match of the photo's grade to a reference picture: the fitted match, the strengths
// it is applied at, the user's match points and the edits it started from.
#include <memory>
#include <optional>
#include <vector>

#include <QUrl>

#include "edit/edit_settings.h"
#include "engine/render_ops.h"
#include "tools/grade_match.h"

namespace k58 {

// A spot on the photo paired with one on the reference, and the pin made from them.
struct MatchPoint {
    Uuid id = Uuid::random();
    Point photo;  // normalised source-image coordinates, top-left origin
    Point ref;    // fraction of the reference as shown, top-left origin
    ColorPin pin;
    friend bool operator==(const MatchPoint&, const MatchPoint&) = default;
};

struct MatchSession {
    QUrl ref;
    std::shared_ptr<const GradeMatch> match;
    GradeMatch::Strengths strengths{1.0, 0.3, 0.25};
    std::vector<MatchPoint> points;
    EditSettings base;    // the edit at the start without its look
    EditSettings backup;  // the edit at the start, as it was
    GradeMatch::Score score{};
    bool pickingPhoto = false;
    std::optional<Point> pendingPhoto;
    std::shared_ptr<const Pixels> photoPixels;  // the uncropped photo, 600 px long edge, sRGB
    std::shared_ptr<const Pixels> refPixels;    // the reference as rendered, likewise
    friend bool operator==(const MatchSession&, const MatchSession&) = default;
};

namespace MatchSpots {
// The mean sRGB colour of the up to 7 × 7 pixels about a point given as fractions of the grid,
// clamped to 0…1; none without a grid or when no pixel lies in the window.
std::optional<std::array<double, 3>> average(const Pixels* grid, Point at);
}  // namespace MatchSpots

}  // namespace k58
