/*
 * Turns camera matches into the text of their store file and back, and keeps the decoded list in
 * memory behind a lock. The static store functions forward to one shared cache, whose put and
 * remove take a copy of the list, change it and hand it to save, which updates memory before the
 * file. Decoding checks a record's cube against its n, and prepend bakes a match and a second cube
 * into a single table.
 */
#include "colour/camera_match.h"
#include "colour/lut_builder.h"
#include "colour/store_dates.h"
#include "platform/colour_cube.h"

#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/log.h"
#include "platform/json_text.h"
#include "platform/list_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace k58 {

namespace {

using nlohmann::json;

// The one size limit of every cube; it also keeps n³·4 from overflowing.
constexpr std::int64_t largestSide = ColourCube::maxSize;

// A null cube reads as an empty one; the static vector keeps the returned reference valid after
// the call.
const std::vector<float>& cubeOf(const CameraMatch& m) {
    static const std::vector<float> empty;
    return m.cube ? *m.cube : empty;
}

// Goes by how the number is written: 33 is accepted, while 33.0 is parsed as floating point and
// throws.
std::int64_t wholeNumber(const json& object, const char* key) {
    const json& v = jsonread::member(object, key);
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw jsonread::JsonDecodeError(std::string("\"") + key + "\" is out of range");
        return std::int64_t(u);
    }
    throw jsonread::JsonDecodeError(std::string("\"") + key + "\" is not a whole number");
}

void appendNumber(std::string& out, double value) {
    // nlohmann would write a non-finite number as null and lose the value without an error.
    if (!std::isfinite(value)) throw std::invalid_argument("a camera match holds a non-finite number");
    out += json(value).dump();
}

void appendFloat(std::string& out, float value) {
    if (!std::isfinite(value)) throw std::invalid_argument("a camera match cube holds a non-finite number");
    char buffer[32];
    // The shortest form of a float needs far fewer than 32 characters, so the error code needs no
    // check. Printed as a double, 0.1f would come out as 0.10000000149011612 instead of 0.1.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

}  // namespace

bool operator==(const CameraMatch& a, const CameraMatch& b) {
    return a.camera == b.camera && a.reference == b.reference && a.n == b.n && cubeOf(a) == cubeOf(b) &&
           a.errorBefore == b.errorBefore && a.errorAfter == b.errorAfter && a.pairs == b.pairs &&
           a.created == b.created;
}

json toJson(const CameraMatch& m) {
    json out = json::object();
    out["camera"] = m.camera;
    out["reference"] = m.reference;
    out["n"] = m.n;
    out["cube"] = cubeOf(m);
    out["errorBefore"] = m.errorBefore;
    out["errorAfter"] = m.errorAfter;
    out["pairs"] = m.pairs;
    out["created"] = secondsSince2001(m.created);
    return out;
}

// The unnamed pointer is never read; only its type matters, so a null one will do.
CameraMatch fromJson(const json& in, CameraMatch*) {
    CameraMatch r;
    r.camera = jsonread::text(in, "camera");
    r.reference = jsonread::text(in, "reference");
    r.n = wholeNumber(in, "n");
    const json& cube = jsonread::member(in, "cube");
    if (!cube.is_array()) throw jsonread::JsonDecodeError("\"cube\" is not a list");
    // The range of n is tested first, so the product cannot overflow: at most 256³·4 = 67,108,864.
    // For n = 33 the list must hold 143,748 numbers.
    if (r.n < 2 || r.n > largestSide || std::int64_t(cube.size()) != r.n * r.n * r.n * 4)
        throw jsonread::JsonDecodeError("\"cube\" does not hold n³ entries");
    std::vector<float> values;
    values.reserve(cube.size());
    for (const json& v : cube) {
        double d = jsonread::number(v);
        // Checked before narrowing, because converting a double beyond float's range is undefined
        // behaviour.
        if (std::abs(d) > double(std::numeric_limits<float>::max()))
            throw jsonread::JsonDecodeError("\"cube\" holds a value out of range");
        values.push_back(float(d));
    }
    r.cube = std::make_shared<const std::vector<float>>(std::move(values));
    r.errorBefore = jsonread::number(in, "errorBefore");
    r.errorAfter = jsonread::number(in, "errorAfter");
    r.pairs = wholeNumber(in, "pairs");
    const auto created = storedDate(jsonread::number(in, "created"));
    if (!created) throw jsonread::JsonDecodeError("\"created\" is out of range");
    r.created = *created;
    return r;
}

// Builds the text by hand rather than through toJson, which holds the cube as doubles and would
// print their longer digits.
std::string encodeCameraMatches(const std::vector<CameraMatch>& matches) {
    std::string out = "[";
    for (size_t i = 0; i < matches.size(); ++i) {
        const CameraMatch& m = matches[i];
        if (i) out += ',';
        out += "{\"camera\":" + json(m.camera).dump();
        out += ",\"reference\":" + json(m.reference).dump();
        out += ",\"n\":" + std::to_string(m.n);
        out += ",\"cube\":[";
        const auto& cube = cubeOf(m);
        for (size_t k = 0; k < cube.size(); ++k) {
            if (k) out += ',';
            appendFloat(out, cube[k]);
        }
        out += "],\"errorBefore\":";
        appendNumber(out, m.errorBefore);
        out += ",\"errorAfter\":";
        appendNumber(out, m.errorAfter);
        out += ",\"pairs\":" + std::to_string(m.pairs);
        out += ",\"created\":";
        appendNumber(out, secondsSince2001(m.created));
        out += '}';
    }
    out += ']';
    return out;
}

std::vector<CameraMatch> decodeCameraMatches(std::string_view text) {
    json doc = parseJsonText(text);
    return jsonread::list(doc, [](const json& item) { return fromJson(item, static_cast<CameraMatch*>(nullptr)); });
}

namespace {
CameraMatchStore::Cache& sharedCache() {
    // Built on the first call, so the support folder is looked up then and not again.
    static CameraMatchStore::Cache shared(supportDirectory() / CameraMatchStore::fileName);
    return shared;
}
}  // namespace

std::vector<CameraMatch> CameraMatchStore::all() { return sharedCache().all(); }
bool CameraMatchStore::put(const CameraMatch& match) { return sharedCache().put(match); }
bool CameraMatchStore::remove(const std::string& camera) { return sharedCache().remove(camera); }
bool CameraMatchStore::save(const std::vector<CameraMatch>& matches) { return sharedCache().save(matches); }

bool CameraMatchStore::Cache::put(const CameraMatch& match) {
    auto list = all();  // reads (and sets a damaged file aside) first
    // Erasing and appending moves a replaced camera to the end: putting A into the list A, B gives
    // B, A.
    std::erase_if(list, [&](const CameraMatch& m) { return m.camera == match.camera; });
    list.push_back(match);
    return save(list);
}

bool CameraMatchStore::Cache::remove(const std::string& camera) {
    auto list = all();
    std::erase_if(list, [&](const CameraMatch& m) { return m.camera == camera; });
    // Saves even when no record matched, so the result tells whether the file was written, not
    // whether something was removed.
    return save(list);
}

bool CameraMatchStore::Cache::save(const std::vector<CameraMatch>& matches) {
    // Called for its side effect: an existing file is read, and set aside if damaged, before it is
    // replaced below. It stays outside the guard because all() locks the same non-recursive mutex.
    all();
    {
        std::lock_guard guard(lock_);
        // Memory changes before the write, so after a failed write all() still returns the new
        // list.
        cache_ = matches;
    }
    return writeWholeStore(file_, [&] { return encodeCameraMatches(matches); });
}

std::vector<CameraMatch> CameraMatchStore::Cache::all() {
    std::lock_guard guard(lock_);
    // An empty list counts as read too, so a missing file is not looked for again on later calls.
    if (cache_) return *cache_;
    std::vector<CameraMatch> list;
    if (!readWholeStore(file_, [&list](const std::string& text) { list = decodeCameraMatches(text); }, "camera matches",
                        "none are applied"))
        list.clear();
    cache_ = list;
    return list;
}

std::vector<float> CameraMatch::prepend(const std::vector<float>& cube, int n) const {
    // With n = 1 the side becomes 2, which needs 32 floats; a cube of 4 no longer fits and acts as
    // the identity, while the result still has 2³ points.
    const int side = std::clamp(n, 2, ColourCube::maxSize);
    // ColourCube's double lookup reads an invalid table as the identity of the clamped colour.
    const ColourCube first(int(std::clamp<std::int64_t>(this->n, 0, ColourCube::maxSize)), this->cube);
    // The caller keeps its vector, so the lookup gets a copy to share; this match's own cube is
    // shared without copying.
    const ColourCube then(side, std::make_shared<const std::vector<float>>(cube));
    return LUTBuilder::bake(side, [&](const Vec3& c) { return then.sample(first.sample(c)); });
}

}  // namespace k58
