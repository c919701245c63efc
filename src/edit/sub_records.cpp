#include "edit/sub_records.h"

#include <cmath>
#include <limits>

#include "edit/edit_settings.h"
#include "edit/record_json.h"

namespace k58 {

using nlohmann::json;
namespace jr = jsonread;

using recordjson::boundedListFromJson;
using recordjson::listFromJson;
using recordjson::listJson;

// Geometry

json toJson(const Point& p) { return json::array({p.x, p.y}); }

Point fromJson(const json& j, Point*) {
    auto p = jr::point(j);
    return {p[0], p[1]};
}

json toJson(const Rect& r) {
    return json::array({json::array({r.origin.x, r.origin.y}), json::array({r.size.width, r.size.height})});
}

Rect fromJson(const json& j, Rect*) {
    if (!j.is_array() || j.size() != 2) throw jr::JsonDecodeError("expected [[x, y], [width, height]]");
    auto o = jr::point(j[0]);
    auto s = jr::point(j[1]);
    return {{o[0], o[1]}, {s[0], s[1]}};
}

json toJson(const std::vector<Point>& points) { return listJson(points); }
std::vector<Point> fromJson(const json& j, std::vector<Point>*) { return listFromJson<Point>(j); }

// Grading and mixer

json toJson(const GradeWheel& w) { return {{"hue", w.hue}, {"sat", w.sat}}; }

GradeWheel fromJson(const json& j, GradeWheel*) {
    return {jr::number(j, "hue"), jr::number(j, "sat")};
}

json toJson(const MixerBand& b) { return {{"hue", b.hue}, {"sat", b.sat}, {"lum", b.lum}}; }

MixerBand fromJson(const json& j, MixerBand*) {
    return {jr::number(j, "hue"), jr::number(j, "sat"), jr::number(j, "lum")};
}

json toJson(const std::vector<MixerBand>& bands) { return listJson(bands); }
std::vector<MixerBand> fromJson(const json& j, std::vector<MixerBand>*) {
    return boundedListFromJson<MixerBand>(j, ListBounds::mixerBands, "mixer bands");
}

// Curves

const std::vector<Point>& CurveSet::line() {
    static const std::vector<Point> straight{{0, 0}, {1, 1}};
    return straight;
}

bool CurveSet::isNeutral() const {
    return master == line() && red == line() && green == line() && blue == line();
}

std::vector<Point>& CurveSet::channel(CurveChannel c) {
    switch (c) {
        case CurveChannel::red: return red;
        case CurveChannel::green: return green;
        case CurveChannel::blue: return blue;
        case CurveChannel::master: break;
    }
    return master;
}

const std::vector<Point>& CurveSet::channel(CurveChannel c) const {
    return const_cast<CurveSet*>(this)->channel(c);
}

json toJson(const CurveSet& c) {
    return {{"master", toJson(c.master)}, {"red", toJson(c.red)}, {"green", toJson(c.green)},
            {"blue", toJson(c.blue)}};
}

CurveSet fromJson(const json& j, CurveSet*) {
    CurveSet c;
    auto points = [&j](const char* key) {
        return boundedListFromJson<Point>(jr::member(j, key), ListBounds::curvePoints, "tone-curve points");
    };
    c.master = points("master");
    c.red = points("red");
    c.green = points("green");
    c.blue = points("blue");
    return c;
}

// Crop

Rect CropSettings::centered(double aspect, Size frame) {
    const double w = frame.width, h = frame.height;
    // The negated comparisons also catch NaN sizes.
    if (!(w > 0) || !(h > 0)) return {{0, 0}, {1, 1}};
    const double f = w / h;
    if (f > aspect) {
        const double width = aspect / f;
        return {{(1 - width) * 0.5, 0}, {width, 1}};
    }
    const double height = f / aspect;
    return {{0, (1 - height) * 0.5}, {1, height}};
}

json toJson(const CropSettings& c) {
    return {{"ratio", toJson(c.ratio)},
            {"rect", toJson(c.rect)},
            {"angle", c.angle},
            {"letterbox", c.letterbox},
            {"quarterTurns", c.quarterTurns},
            {"flipped", c.flipped},
            {"ratioFlipped", c.ratioFlipped},
            {"vertical", c.vertical},
            {"horizontal", c.horizontal},
            {"customW", c.customW},
            {"customH", c.customH}};
}

CropSettings fromJson(const json& j, CropSettings*) {
    CropSettings c;
    c.ratio = decodeJson<CropRatio>(jr::member(j, "ratio"));
    c.rect = decodeJson<Rect>(jr::member(j, "rect"));
    c.angle = jr::number(j, "angle");
    c.letterbox = jr::boolean(j, "letterbox");
    c.quarterTurns = recordjson::integer64(jr::member(j, "quarterTurns"));
    c.flipped = jr::boolean(j, "flipped");
    c.ratioFlipped = jr::boolean(j, "ratioFlipped");
    c.vertical = jr::number(j, "vertical");
    c.horizontal = jr::number(j, "horizontal");
    c.customW = jr::number(j, "customW");
    c.customH = jr::number(j, "customH");
    return c;
}

// Brush

json toJson(const BrushLayer::Stroke& s) {
    return {{"points", toJson(s.points)}, {"radius", s.radius}, {"erase", s.erase}};
}

BrushLayer::Stroke fromJson(const json& j, BrushLayer::Stroke*) {
    BrushLayer::Stroke s;
    s.points = boundedListFromJson<Point>(jr::member(j, "points"), ListBounds::strokePoints, "stroke points");
    s.radius = jr::number(j, "radius");
    s.erase = jr::boolean(j, "erase");
    return s;
}

json toJson(const std::vector<BrushLayer::Stroke>& strokes) { return listJson(strokes); }
std::vector<BrushLayer::Stroke> fromJson(const json& j, std::vector<BrushLayer::Stroke>*) {
    return boundedListFromJson<BrushLayer::Stroke>(j, ListBounds::strokes, "strokes");
}

json toJson(const BrushLayer& b) {
    return {{"strokes", toJson(b.strokes)},
            {"feather", b.feather},
            {"exposure", b.exposure},
            {"saturation", b.saturation},
            {"warmth", b.warmth}};
}

BrushLayer fromJson(const json& j, BrushLayer*) {
    BrushLayer b;
    b.strokes = decodeJson<std::vector<BrushLayer::Stroke>>(jr::member(j, "strokes"));
    b.feather = jr::number(j, "feather");
    b.exposure = jr::number(j, "exposure");
    b.saturation = jr::number(j, "saturation");
    b.warmth = jr::number(j, "warmth");
    return b;
}

namespace recordjson {

// A whole number within a signed 64-bit integer (3.0 counts), never narrowed silently.
std::int64_t integer64(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw jsonread::JsonDecodeError("number out of range");
        return std::int64_t(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // 2^63 itself does not fit, so the upper bound is exclusive.
        if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 ||
            d >= 9223372036854775808.0)
            throw jsonread::JsonDecodeError("expected a whole number");
        return std::int64_t(d);
    }
    throw jsonread::JsonDecodeError("expected a whole number");
}

}  // namespace recordjson

}  // namespace k58
