#include "colour/lens_profile.h"
#include "colour/store_dates.h"

#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/log.h"
#include "platform/json_text.h"
#include "platform/list_store.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace k58 {

using nlohmann::json;

std::string LensProfile::name() const {
    std::string out;
    auto add = [&out](const std::string& part) {
        if (part.empty()) return;
        if (!out.empty()) out += " \u00B7 ";
        out += part;
    };
    add(camera);
    add(lens);
    if (focal > 0) add(std::to_string(std::llround(focal)) + " mm");
    return out;
}

json toJson(const LensProfile& p) {
    for (double v : {p.focal, p.k1, p.k2, p.v1, p.v2, p.v3})
        if (!std::isfinite(v)) throw std::invalid_argument("a lens profile holds a non-finite number");
    return json{{"camera", p.camera}, {"created", secondsSince2001(p.created)},
                {"focal", p.focal},   {"id", p.id.text()},
                {"k1", p.k1},         {"k2", p.k2},
                {"lens", p.lens},     {"v1", p.v1},
                {"v2", p.v2},         {"v3", p.v3},
                {"withBuiltIn", p.withBuiltIn}};
}

LensProfile fromJson(const json& in, LensProfile*) {
    if (!in.is_object()) throw jsonread::JsonDecodeError("a lens profile is not an object");
    LensProfile p;
    // Each number within what a measured lens can give (the fit searches the distortion
    // within ±0.4), so a damaged file cannot overflow a date or the correction's maths.
    auto within = [&in](const char* key, double lower, double upper) {
        const double v = jsonread::number(in, key);
        if (!(v >= lower && v <= upper)) throw jsonread::JsonDecodeError(std::string("\"") + key + "\" is out of range");
        return v;
    };
    p.camera = jsonread::text(in, "camera");
    const auto created = storedDate(jsonread::number(in, "created"));
    if (!created) throw jsonread::JsonDecodeError("\"created\" is out of range");
    p.created = *created;
    p.focal = within("focal", 0, 1e4);
    p.id = jsonread::uuid(jsonread::member(in, "id"));
    p.k1 = within("k1", -10, 10);
    p.k2 = within("k2", -10, 10);
    p.lens = jsonread::text(in, "lens");
    p.v1 = within("v1", -100, 100);
    p.v2 = within("v2", -100, 100);
    p.v3 = within("v3", -100, 100);
    p.withBuiltIn = jsonread::boolean(in, "withBuiltIn");
    return p;
}

std::string encodeLensProfiles(const std::vector<LensProfile>& profiles) {
    json list = json::array();
    for (const auto& p : profiles) list.push_back(toJson(p));
    return list.dump(2) + "\n";  // nlohmann keeps object keys sorted
}

std::vector<LensProfile> decodeLensProfiles(std::string_view text) {
    const json doc = parseJsonText(text);
    return jsonread::list(doc, [](const json& item) { return fromJson(item, static_cast<LensProfile*>(nullptr)); });
}

std::optional<LensProfile> matchLensProfile(const std::vector<LensProfile>& list, const std::string& model,
                                            const std::string& lens, double focal) {
    if (model.empty()) return std::nullopt;
    for (const auto& p : list)
        if (p.camera == model && p.lens == lens && (p.focal == 0 || std::abs(p.focal - focal) < 1)) return p;
    return std::nullopt;
}

std::vector<LensProfile> withLensProfileSaved(std::vector<LensProfile> list, const LensProfile& added) {
    std::erase_if(list, [&](const LensProfile& p) {
        return p.camera == added.camera && p.lens == added.lens && std::abs(p.focal - added.focal) < 0.5;
    });
    list.insert(list.begin(), added);
    return list;
}

LensProfileStore& LensProfileStore::shared() {
    static LensProfileStore store(supportDirectory() / fileName);
    return store;
}

LensProfileStore::LensProfileStore(std::filesystem::path file) : file_(std::move(file)) {
    if (!readWholeStore(file_, [this](const std::string& text) { list_ = decodeLensProfiles(text); }, "lens profiles",
                        "none are applied"))
        list_.clear();
}

std::vector<LensProfile> LensProfileStore::list() const {
    std::lock_guard guard(lock_);
    return list_;
}

bool LensProfileStore::set(std::vector<LensProfile> profiles) {
    {
        std::lock_guard guard(lock_);
        list_ = profiles;
    }
    return writeWholeStore(file_, [&] { return encodeLensProfiles(profiles); });
}

bool LensProfileStore::save(const LensProfile& profile) { return set(withLensProfileSaved(list(), profile)); }

std::optional<LensProfile> LensProfileStore::match(const std::string& model, const std::string& lens,
                                                   double focal) const {
    return matchLensProfile(list(), model, lens, focal);
}

}  // namespace k58
