#include "edit/sub_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "edit/edit_settings.h"
#include "edit/record_json.h"

namespace k58 {

Rect fitRect(Size size, const Rect& rect) {
    if (!(size.width > 0) || !(size.height > 0) || !(rect.size.width > 0) || !(rect.size.height > 0)) return rect;
    double scale = std::min(rect.size.height / size.height, rect.size.width / size.width);
    double w = size.width * scale, h = size.height * scale;
    double mx = rect.origin.x + rect.size.width / 2, my = rect.origin.y + rect.size.height / 2;
    return {{mx - w / 2, my - h / 2}, {w, h}};
}


using nlohmann::json;
namespace jr = jsonread;

using jsonrecord::boundedField;
using jsonrecord::field;
using jsonrecord::members;
using jsonrecord::readRecord;
using jsonrecord::writeRecord;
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

constexpr auto kWheelMembers = members(field("hue", &GradeWheel::hue), field("sat", &GradeWheel::sat));

json toJson(const GradeWheel& w) { return writeRecord(w, kWheelMembers); }
GradeWheel fromJson(const json& j, GradeWheel*) { return readRecord<GradeWheel>(j, kWheelMembers); }

constexpr auto kBandMembers =
    members(field("hue", &MixerBand::hue), field("sat", &MixerBand::sat), field("lum", &MixerBand::lum));

json toJson(const MixerBand& b) { return writeRecord(b, kBandMembers); }
MixerBand fromJson(const json& j, MixerBand*) { return readRecord<MixerBand>(j, kBandMembers); }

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

namespace {
constexpr auto curve(const char* key, std::vector<Point> CurveSet::*member) {
    return boundedField(key, member, ListBounds::curvePoints, "tone-curve points");
}
}  // namespace
constexpr auto kCurveMembers = members(curve("master", &CurveSet::master), curve("red", &CurveSet::red),
                                       curve("green", &CurveSet::green), curve("blue", &CurveSet::blue));

json toJson(const CurveSet& c) { return writeRecord(c, kCurveMembers); }
CurveSet fromJson(const json& j, CurveSet*) { return readRecord<CurveSet>(j, kCurveMembers); }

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

constexpr auto kCropMembers =
    members(field("ratio", &CropSettings::ratio), field("rect", &CropSettings::rect), field("angle", &CropSettings::angle),
            field("letterbox", &CropSettings::letterbox), field("quarterTurns", &CropSettings::quarterTurns),
            field("flipped", &CropSettings::flipped), field("ratioFlipped", &CropSettings::ratioFlipped),
            field("vertical", &CropSettings::vertical), field("horizontal", &CropSettings::horizontal),
            field("customW", &CropSettings::customW), field("customH", &CropSettings::customH));

json toJson(const CropSettings& c) { return writeRecord(c, kCropMembers); }
CropSettings fromJson(const json& j, CropSettings*) { return readRecord<CropSettings>(j, kCropMembers); }

// Brush

constexpr auto kStrokeMembers =
    members(boundedField("points", &BrushLayer::Stroke::points, ListBounds::strokePoints, "stroke points"),
            field("radius", &BrushLayer::Stroke::radius), field("erase", &BrushLayer::Stroke::erase));

json toJson(const BrushLayer::Stroke& s) { return writeRecord(s, kStrokeMembers); }
BrushLayer::Stroke fromJson(const json& j, BrushLayer::Stroke*) {
    return readRecord<BrushLayer::Stroke>(j, kStrokeMembers);
}

json toJson(const std::vector<BrushLayer::Stroke>& strokes) { return listJson(strokes); }
std::vector<BrushLayer::Stroke> fromJson(const json& j, std::vector<BrushLayer::Stroke>*) {
    return boundedListFromJson<BrushLayer::Stroke>(j, ListBounds::strokes, "strokes");
}

constexpr auto kBrushMembers =
    members(field("strokes", &BrushLayer::strokes), field("feather", &BrushLayer::feather),
            field("exposure", &BrushLayer::exposure), field("saturation", &BrushLayer::saturation),
            field("warmth", &BrushLayer::warmth));

json toJson(const BrushLayer& b) { return writeRecord(b, kBrushMembers); }
BrushLayer fromJson(const json& j, BrushLayer*) { return readRecord<BrushLayer>(j, kBrushMembers); }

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
