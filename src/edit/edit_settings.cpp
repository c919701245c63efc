#include "edit/edit_settings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "edit/field_info.h"
#include "edit/record_json.h"
#include "platform/json_read.h"
#include "platform/json_text.h"

namespace k58 {

using Json = nlohmann::json;
namespace jr = jsonread;

namespace {

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
Json encodeValue(const T& v) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool>) {
        return Json(v);
    } else if constexpr (IsVector<T>::value) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(encodeValue(e));
        return out;
    } else {
        return toJson(v);
    }
}

// The bound of each list field of the recipe and the words for its log line.
struct ListField {
    std::string_view name;
    std::size_t bound;
    const char* what;
};
constexpr ListField listFields[] = {
    {"mixer", ListBounds::mixerBands, "mixer bands"},
    {"spots", ListBounds::spots, "retouch spots"},
    {"removals", ListBounds::removals, "removals"},
    {"masks", ListBounds::maskLayers, "mask layers"},
};

template <class T>
T decodeValue(const Json& j, std::string_view name) {
    if constexpr (std::is_same_v<T, double>) {
        return jr::number(j);
    } else if constexpr (std::is_same_v<T, bool>) {
        return jr::boolean(j);
    } else if constexpr (IsVector<T>::value) {
        for (const ListField& field : listFields)
            if (field.name == name)
                return recordjson::boundedListFromJson<typename T::value_type>(j, field.bound, field.what);
        throw jr::JsonDecodeError("a list without a bound");  // every list field is in the table
    } else {
        return decodeJson<T>(j);
    }
}

// Whether a tree of our own making holds a number that JSON cannot carry.
bool hasNonFinite(const Json& j) {
    if (j.is_number_float()) return !std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const auto& e : j)
            if (hasNonFinite(e)) return true;
    return false;
}

// The same test for stored input, which may nest arbitrarily deep: no recursion.
bool hasNonFiniteDeep(const Json& root) {
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* j = pending.back();
        pending.pop_back();
        if (j->is_number_float() && !std::isfinite(j->get<double>())) return true;
        if (j->is_structured())
            for (const auto& e : *j) pending.push_back(&e);
    }
    return false;
}

// Replaces every non-finite number by the default tree's number at the same path (members
// by name, elements by position), or by 0 where the defaults have no number there.
Json fix(const Json& value, const Json* def) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        if (def && def->is_number()) return *def;
        return Json(0);
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const Json* d = nullptr;
            if (def && def->is_object()) {
                auto found = def->find(it.key());
                if (found != def->end()) d = &*found;
            }
            out[it.key()] = fix(it.value(), d);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (std::size_t i = 0; i < value.size(); ++i) {
            const Json* d = (def && def->is_array() && i < def->size()) ? &(*def)[i] : nullptr;
            out.push_back(fix(value[i], d));
        }
        return out;
    }
    return value;
}

// Members come out sorted by name: the object type keeps its keys ordered. Text that is not
// valid UTF-8 is written with replacement characters rather than failing the write.
std::string dumpSorted(const Json& tree, bool pretty) {
    return tree.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

// Stored values over the defaults: objects merge member by member at every depth; anything
// else (arrays and null included) replaces the default whole. Moves out of `stored`, so deep
// input is never copied recursively.
void mergeInto(Json& base, Json&& stored) {
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        auto found = base.find(it.key());
        if (found != base.end() && found->is_object() && it.value().is_object())
            mergeInto(*found, std::move(it.value()));
        else
            base[it.key()] = std::move(it.value());
    }
}

}  // namespace

const EditSettings& EditSettings::defaults() {
    static const EditSettings shared{};
    return shared;
}

const std::array<std::string_view, EditSettings::fieldCount>& EditSettings::fieldNames() {
#define K58_FIELD_NAME(name, ...) std::string_view(#name),
    static const std::array<std::string_view, fieldCount> names{K58_EDIT_SETTINGS_FIELDS(K58_FIELD_NAME)};
#undef K58_FIELD_NAME
    return names;
}

bool operator==(const EditSettings& a, const EditSettings& b) {
#define K58_FIELD_EQUAL(name, ...) &&a.name == b.name
    return true K58_EDIT_SETTINGS_FIELDS(K58_FIELD_EQUAL);
#undef K58_FIELD_EQUAL
}

Json toJson(const EditSettings& s) {
    Json j = Json::object();
    EditSettings::visitFields(s, [&j](std::string_view name, const auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (IsOptional<T>::value) {
            if (field) j[std::string(name)] = *field;  // an absent text is no member at all
        } else {
            j[std::string(name)] = encodeValue(field);
        }
    });
    return j;
}

EditSettings fromJson(const Json& j, EditSettings*) {
    if (!j.is_object()) throw jr::JsonDecodeError("expected an object");
    recordjson::CutReport cuts;
    EditSettings s;
    EditSettings::visitFields(s, [&j](std::string_view name, auto& field) {
        using T = std::decay_t<decltype(field)>;
        const std::string key(name);
        if constexpr (IsOptional<T>::value) {
            const Json* v = jr::optionalMember(j, key.c_str());
            field = v ? std::optional<std::string>(jr::text(*v)) : std::nullopt;
        } else {
            field = decodeValue<T>(jr::member(j, key.c_str()), name);
        }
    });
    cuts.log();
    return s;
}

std::string EditSettings::json(bool pretty) const {
    try {
        Json tree = toJson(*this);
        if (!hasNonFinite(tree)) return dumpSorted(tree, pretty);
    } catch (const std::exception&) {
        // fall through to the repair
    }
    return repairedJSON(*this, pretty).value_or(std::string());
}

std::string EditSettings::thumbnailKey() const {
#define K58_ALL_THUMBS(name, type, init, group, section, role, fed, ...) &&feeds(K58_FEEDS fed, Feed::thumbs)
    static constexpr bool everyField = true K58_EDIT_SETTINGS_FIELDS(K58_ALL_THUMBS);
#undef K58_ALL_THUMBS
    std::string whole = json(true);
    // So far every field does: the names are those of the whole stored form.
    if constexpr (everyField) return whole;
    Json tree = Json::parse(whole, nullptr, false);
    if (!tree.is_object()) return whole;
    for (const FieldRule& rule : fieldRules())
        if (!feeds(rule.feeds, Feed::thumbs)) tree.erase(std::string(rule.name));
    return dumpSorted(tree, true);
}

std::optional<std::string> EditSettings::repairedJSON(const EditSettings& settings, bool pretty) {
    try {
        Json tree = toJson(settings);
        std::optional<Json> defaultsTree;
        try {
            defaultsTree = toJson(defaults());
        } catch (const std::exception&) {
            // without the defaults every non-finite number becomes 0
        }
        return dumpSorted(fix(tree, defaultsTree ? &*defaultsTree : nullptr), pretty);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<EditSettings> EditSettings::repairedIfNeeded() const {
    try {
        if (!hasNonFinite(toJson(*this))) return std::nullopt;
    } catch (const std::exception&) {
        // cannot be written unchanged: repair
    }
    auto repaired = repairedJSON(*this, false);
    if (!repaired) return std::nullopt;
    return decode(*repaired);
}

std::optional<EditSettings> EditSettings::decode(std::string_view data) {
    try {
        Json stored = parseJsonText(data);
        if (!stored.is_object()) return std::nullopt;
        // A number beyond the range of a double is damage, not a value to keep.
        if (hasNonFiniteDeep(stored)) return std::nullopt;
        const bool hasFilmSwitch = stored.contains("filmOn");
        Json merged = toJson(defaults());
        mergeInto(merged, std::move(stored));
        // Edits saved before the film switch existed keep their film on.
        if (!hasFilmSwitch) merged["filmOn"] = true;
        EditSettings s = fromJson(merged, static_cast<EditSettings*>(nullptr));
        // A number beyond its slider's range is none the photographer set: held at the end.
        for (const FieldSlider& slider : fieldSliders())
            s.*slider.field = std::clamp(s.*slider.field, slider.lower, slider.upper);
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace k58
