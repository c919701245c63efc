#pragma once
// The arithmetic of the crop tool apart from its widgets: the composition guides' lines, the
// crop box's hit test and resizing, the locked aspect, the rotate drag, the level line and
// the size line of the crop bar.
#include <optional>
#include <string>
#include <vector>

#include "edit/sub_records.h"
#include "model/model_types.h"

namespace k58 {

// The guides' titles, in menu and cycling order.
const char* cropGuideTitle(CropGuide guide);
CropGuide nextCropGuide(CropGuide guide);

// What a guide draws inside a box (view points, y down): straight segments and the golden
// sections' rectangles.
struct GuideLines {
    struct Line {
        Point a, b;
        friend bool operator==(const Line&, const Line&) = default;
    };
    std::vector<Line> lines;
    std::vector<Rect> rects;
};
GuideLines guideLines(CropGuide kind, const Rect& box, int spiralTurn = 0);

// What a drag on the crop box does.
struct CropMode {
    enum Kind { corner, edge, move, rotate, level } kind = move;
    int index = 0;  // corner 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; edge 0 top, 1 right, 2 bottom, 3 left
    friend bool operator==(const CropMode&, const CropMode&) = default;
};

struct CropMaths {
    static constexpr double cornerReach = 22;
    static constexpr double rotateBand = 14;
    static constexpr double edgeReach = 12;
    static constexpr double minSize = 0.05;
    static constexpr double minLevelLine = 20;

    // The box of a normalised crop rectangle in an overlay of `size` points.
    static Rect box(const Rect& rect, Size size);
    static Point corner(const Rect& r, int i);
    static CropMode hit(Point p, const Rect& box);
    // The crop rectangle a drag of (dx, dy) (fractions of the overlay) makes of `start`.
    static Rect resized(const Rect& start, CropMode mode, double dx, double dy, std::optional<double> lockedAspect);
    // The normalised width-to-height ratio the box keeps, or none (free, or no photo).
    static std::optional<double> lockedAspect(const CropSettings& crop, Size frame);
    // The straighten angle a rotate drag gives: from `startAngle`, the turn between the start
    // and the current point about the box's centre, clockwise on screen turning clockwise.
    static double rotated(double startAngle, Point centre, Point from, Point to);
    // The angle a drawn level line adds (overlay points, y down): folded so the stroke's
    // direction does not matter and near-vertical lines stand upright.
    static double levelLineAngle(Point from, Point to);
    // "3000 × 2000 px · 6.0 MP"; empty without a frame.
    static std::string sizeText(Size frame, const Rect& rect);
    // The same for a size already in whole pixels: "381 × 254 px · 0.1 MP".
    static std::string sizeText(Size pixels);
};

}  // namespace k58
