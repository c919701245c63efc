#pragma once
// A point and a rectangle of whole pixels, apart from the filters that take them: for headers
// that hold one and call no filter.

namespace k58 {

struct PointF {
    double x = 0;
    double y = 0;
    bool operator==(const PointF&) const = default;
};

struct RectI {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const RectI&) const = default;
};

}  // namespace k58
