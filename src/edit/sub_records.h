#pragma once
// The small records inside an edit recipe: tone curves, grading wheels, mixer bands, the crop
// and the local brush, plus the plain geometry they use.
//
// Pattern followed by every value record of the recipe (here and in the neighbouring files):
//   - a plain struct, fields in their fixed order with their defaults as member initialisers;
//   - `friend bool operator==(const T&, const T&) = default;` so doubles compare numerically
//     (0 == -0, NaN equals nothing) and lists element by element;
//   - `nlohmann::json toJson(const T&);` writes an object whose keys are the field names.
//     Numbers are stored as they are, non-finite ones included: the recipe's writer repairs
//     those before it serialises (a dumped NaN would become null);
//   - `T fromJson(const nlohmann::json&, T* /*tag*/);` reads strictly: every key required,
//     unknown keys ignored, a wrong type or unknown name throws jsonread::JsonDecodeError.
//     Read through `decodeJson<T>(j)` (enums.h), e.g. for a list:
//       jsonread::list(j, [](const nlohmann::json& e) { return decodeJson<MixerBand>(e); });
//   - points as [x, y], rectangles as [[x, y], [width, height]], enumerations as stored names.
#include <array>
#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/enums.h"

namespace k58 {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// `size` aspect-fitted and centred in `rect`; the rect itself when either is empty.
Rect fitRect(Size size, const Rect& rect);

nlohmann::json toJson(const Point&);
Point fromJson(const nlohmann::json&, Point*);
nlohmann::json toJson(const Rect&);
Rect fromJson(const nlohmann::json&, Rect*);
// A list of points: [[x, y], ...].
nlohmann::json toJson(const std::vector<Point>&);
std::vector<Point> fromJson(const nlohmann::json&, std::vector<Point>*);

// One colour-grading wheel: hue in degrees, strength 0...100.
struct GradeWheel {
    double hue = 0;
    double sat = 0;
    friend bool operator==(const GradeWheel&, const GradeWheel&) = default;
};

// One band of the colour mixer.
struct MixerBand {
    double hue = 0;
    double sat = 0;
    double lum = 0;
    friend bool operator==(const MixerBand&, const MixerBand&) = default;

    // The eight bands in mixer order, as the inspector names them.
    static constexpr std::array<const char*, 8> bandNames{
        "Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"};
    // Eight zero bands.
    static std::vector<MixerBand> defaultMixer() { return std::vector<MixerBand>(8); }
};

// The tone curves: control points input x to output y on 0...1.
struct CurveSet {
    // The straight curve, (0, 0) to (1, 1).
    static const std::vector<Point>& line();

    std::vector<Point> master = line();
    std::vector<Point> red = line();
    std::vector<Point> green = line();
    std::vector<Point> blue = line();

    // Every list is exactly the two points of the straight line, in order; extra points that
    // lie on the diagonal still count as a change.
    bool isNeutral() const;
    // The list a curve-editor channel shows.
    std::vector<Point>& channel(CurveChannel c);
    const std::vector<Point>& channel(CurveChannel c) const;

    friend bool operator==(const CurveSet&, const CurveSet&) = default;
};

// The geometry of an edit: mirror, quarter turns, perspective, straightening, then the crop.
struct CropSettings {
    CropRatio ratio = CropRatio::original;
    Rect rect{{0, 0}, {1, 1}};  // normalised to the crop frame, origin top left
    double angle = 0;
    bool letterbox = false;
    std::int64_t quarterTurns = 0;
    bool flipped = false;
    bool ratioFlipped = false;
    double vertical = 0;
    double horizontal = 0;
    double customW = 3;
    double customH = 2;

    // The largest rectangle of the given aspect centred in a frame, normalised to the frame;
    // the whole frame when the frame has no area.
    static Rect centered(double aspect, Size frame);

    friend bool operator==(const CropSettings&, const CropSettings&) = default;
};

// The recipe's single local brush: strokes painted into a mask and the adjustment under it.
struct BrushLayer {
    // One stroke; also used by mask brush parts and object removals.
    struct Stroke {
        std::vector<Point> points;  // normalised photo coordinates, top left origin
        double radius = 0;          // fraction of the photo's longer side
        bool erase = false;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };

    std::vector<Stroke> strokes;
    double feather = 50;
    double exposure = 0;
    double saturation = 0;
    double warmth = 0;

    friend bool operator==(const BrushLayer&, const BrushLayer&) = default;
};

nlohmann::json toJson(const GradeWheel&);
GradeWheel fromJson(const nlohmann::json&, GradeWheel*);
nlohmann::json toJson(const MixerBand&);
MixerBand fromJson(const nlohmann::json&, MixerBand*);
nlohmann::json toJson(const std::vector<MixerBand>&);
std::vector<MixerBand> fromJson(const nlohmann::json&, std::vector<MixerBand>*);
nlohmann::json toJson(const CurveSet&);
CurveSet fromJson(const nlohmann::json&, CurveSet*);
nlohmann::json toJson(const CropSettings&);
CropSettings fromJson(const nlohmann::json&, CropSettings*);
nlohmann::json toJson(const BrushLayer::Stroke&);
BrushLayer::Stroke fromJson(const nlohmann::json&, BrushLayer::Stroke*);
nlohmann::json toJson(const std::vector<BrushLayer::Stroke>&);
std::vector<BrushLayer::Stroke> fromJson(const nlohmann::json&, std::vector<BrushLayer::Stroke>*);
nlohmann::json toJson(const BrushLayer&);
BrushLayer fromJson(const nlohmann::json&, BrushLayer*);

}  // namespace k58
