#include "import/import_rules.h"

#include "edit/edit_group.h"
#include "import/import_settings.h"
#include "library/library_filter.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/list_store.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return QString::fromStdString(text).contains(QString::fromStdString(part), Qt::CaseInsensitive);
}

std::optional<KindFilter> kindOf(const std::string& raw) {
    const auto& names = EnumNames<KindFilter>::raw;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (raw == names[i]) return KindFilter(i);
    return std::nullopt;
}

std::string trimmedCamera(const std::string& camera) {
    const auto first = camera.find_first_not_of(" \t");
    if (first == std::string::npos) return "Unknown camera";
    return camera.substr(first, camera.find_last_not_of(" \t") - first + 1);
}

template <class T, class F>
void readKey(const nlohmann::json& v, const char* key, T& field, F&& read) {
    auto it = v.find(key);
    if (it == v.end() || it->is_null()) return;
    try {
        field = read(*it);
    } catch (const std::exception&) {
        // A bad value keeps the field's default.
    }
}

}  // namespace

bool ImportRule::matches(const KnownPhoto& f) const {
    if (!enabled) return false;
    if (!camera.empty() && !containsIgnoringCase(f.camera, camera)) return false;
    if (!lens.empty() && !containsIgnoringCase(f.lens, lens)) return false;
    if (isoMin >= 1 && f.iso < isoMin) return false;
    if (isoMax >= 1 && (f.iso == 0 || f.iso > isoMax)) return false;
    switch (kindOf(kind).value_or(KindFilter::all)) {
    case KindFilter::all: return true;
    case KindFilter::raw: return f.raw;
    case KindFilter::photos: return !f.video;
    case KindFilter::videos: return f.video;
    }
    return true;
}

bool ImportRule::couldMatchVideo() const {
    const auto k = kindOf(kind).value_or(KindFilter::all);
    return k == KindFilter::all || k == KindFilter::videos;
}

std::string ImportRule::summary(const std::vector<Look>& looks, const std::vector<EditPreset>& presets) const {
    auto join = [](const std::vector<std::string>& parts) {
        std::string s;
        for (const auto& p : parts) s += (s.empty() ? "" : ", ") + p;
        return s;
    };
    std::vector<std::string> when, then;
    if (!camera.empty()) when.push_back(camera);
    if (!lens.empty()) when.push_back(lens);
    if (isoMin >= 1 && isoMax > 0) when.push_back("ISO " + std::to_string(isoMin) + "\u2013" + std::to_string(isoMax));
    else if (isoMin >= 1) when.push_back("ISO " + std::to_string(isoMin) + " and up");
    else if (isoMax > 0) when.push_back("ISO up to " + std::to_string(isoMax));
    if (kind != "all") when.emplace_back(title(kindOf(kind).value_or(KindFilter::all)));
    if (noiseReduction) {
        // The editor stores whole numbers 0…100; anything else is shown within that range.
        const double v = std::isfinite(*noiseReduction) ? std::clamp(*noiseReduction, -1e9, 1e9) : 0;
        then.push_back("noise reduction " + std::to_string(std::int64_t(std::trunc(v))));
    }
    if (lookID)
        for (const Look& l : looks)
            if (l.id == *lookID) {
                then.push_back("look \u201c" + l.name + "\u201d");
                break;
            }
    if (presetID)
        for (const EditPreset& p : presets)
            if (p.id == *presetID) {
                then.push_back("preset \u201c" + p.name + "\u201d");
                break;
            }
    if (cameraMatch) then.emplace_back("camera match");
    if (!keywords.empty()) then.push_back("keywords " + join(keywords));
    if (rating > 0) {
        std::string stars;
        for (std::int64_t i = 0; i < std::min<std::int64_t>(rating, 100); ++i) stars += "\u2605";
        then.push_back(stars);
    }
    return (when.empty() ? std::string("Every photo") : join(when)) + " \u2192 " +
           (then.empty() ? std::string("nothing yet") : join(then));
}

nlohmann::json toJson(const ImportRule& r) {
    nlohmann::json j{{"id", r.id.text()},   {"enabled", r.enabled}, {"camera", r.camera}, {"lens", r.lens},
                     {"isoMin", r.isoMin},  {"isoMax", r.isoMax},   {"kind", r.kind}};
    if (r.noiseReduction) j["noiseReduction"] = *r.noiseReduction;
    if (r.lookID) j["lookID"] = *r.lookID;
    if (r.presetID) j["presetID"] = r.presetID->text();
    j["cameraMatch"] = r.cameraMatch;
    j["keywords"] = r.keywords;
    j["rating"] = r.rating;
    return j;
}

ImportRule importRuleFromJson(const nlohmann::json& v) {
    using namespace jsonread;
    if (!v.is_object()) throw JsonDecodeError("an import rule is not an object");
    ImportRule r;
    auto integer64 = [](const json& x) -> std::int64_t {
        if (!x.is_number_integer()) throw JsonDecodeError("expected an integer");
        return x.get<std::int64_t>();
    };
    readKey(v, "id", r.id, [](const json& x) { return uuid(x); });
    readKey(v, "enabled", r.enabled, [](const json& x) { return boolean(x); });
    readKey(v, "camera", r.camera, [](const json& x) { return text(x); });
    readKey(v, "lens", r.lens, [](const json& x) { return text(x); });
    readKey(v, "isoMin", r.isoMin, integer64);
    readKey(v, "isoMax", r.isoMax, integer64);
    readKey(v, "kind", r.kind, [](const json& x) { return text(x); });
    readKey(v, "noiseReduction", r.noiseReduction, [](const json& x) { return std::optional(number(x)); });
    readKey(v, "lookID", r.lookID, [](const json& x) { return std::optional(text(x)); });
    readKey(v, "presetID", r.presetID, [](const json& x) { return std::optional(uuid(x)); });
    readKey(v, "cameraMatch", r.cameraMatch, [](const json& x) { return boolean(x); });
    readKey(v, "keywords", r.keywords, [](const json& x) { return list(x, [](const json& k) { return text(k); }); });
    readKey(v, "rating", r.rating, integer64);
    return r;
}

std::filesystem::path ImportRuleStore::file() { return supportDirectory() / "Import rules.json"; }

std::vector<ImportRule> ImportRuleStore::load(const std::filesystem::path& file) {
    std::vector<ImportRule> rules;
    const StoreListRead read =
        readStoreList(file, [&](const nlohmann::json& e) { rules.push_back(importRuleFromJson(e)); }, "import rule");
    noticeDamagedList(read, "import rules", "none are applied");
    return rules;
}

void ImportRuleStore::save(const std::vector<ImportRule>& rules, const std::filesystem::path& file) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : rules) list.push_back(toJson(r));
    saveStoreList(file, list, [](const nlohmann::json& e) { (void)importRuleFromJson(e); }, "import rule");
}

void applyRule(const ImportRule& rule, const KnownPhoto& facts, EditSettings& edit, PhotoMeta& meta,
               const RuleSources& sources) {
    if (rule.noiseReduction) edit.noiseReduction = *rule.noiseReduction;
    if (rule.lookID && sources.look) {
        if (const std::optional<Look> look = sources.look(*rule.lookID)) {
            if (look->film) {
                look->film->apply(edit);
                edit.filmOn = true;
            }
            edit.lookID = rule.lookID;
        }
    }
    if (rule.presetID)
        for (const EditPreset& p : sources.presets)
            if (p.id == *rule.presetID) {
                edit = merging(edit, p.settings(), p.groups, true);
                break;
            }
    if (rule.cameraMatch) {
        const std::string name = trimmedCamera(facts.camera);
        if (std::find(sources.cameraMatches.begin(), sources.cameraMatches.end(), name) != sources.cameraMatches.end())
            edit.cameraMatch = name;
    }
    for (const std::string& k : rule.keywords)
        if (std::find(meta.keywords.begin(), meta.keywords.end(), k) == meta.keywords.end()) meta.keywords.push_back(k);
    if (rule.rating >= 1 && meta.rating == 0) meta.rating = int(std::min<std::int64_t>(rule.rating, 5));
}

}  // namespace k58

namespace k58 {

std::optional<EditSettings> startingEdit(const std::optional<EditSettings>& stored, const ImportSettings& settings,
                                         const RuleSources& sources) {
    EditSettings edit = stored.value_or(EditSettings());
    bool changed = false;
    if (settings.lookID && sources.look)
        if (const std::optional<Look> look = sources.look(*settings.lookID)) {
            edit.lookID = look->id;
            if (look->film) look->film->apply(edit);
            changed = true;
        }
    if (settings.presetID)
        for (const EditPreset& p : sources.presets)
            if (p.id == *settings.presetID) {
                edit = merging(edit, p.settings(), p.groups, true);
                changed = true;
                break;
            }
    if (!changed) return std::nullopt;
    return edit;
}

}  // namespace k58
