#include "colour/look.h"

#include "edit/edit_settings.h"
#include "platform/json_read.h"

#include <type_traits>

#include <nlohmann/json.hpp>

namespace k58 {

namespace {

using nlohmann::json;

json fieldJson(double v) { return v; }
json fieldJson(bool v) { return v; }
template <class E>
json fieldJson(E e) { return toJson(e); }

void readField(const json& v, double& out) { out = jsonread::number(v); }
void readField(const json& v, bool& out) { out = jsonread::boolean(v); }
template <class E>
void readField(const json& v, E& out) { out = decodeJson<E>(v); }

}  // namespace

json toJson(const FilmPreset& p) {
    json out = json::object();
#define K58_WRITE(type, name, fallback) out[#name] = fieldJson(p.name);
    K58_FILM_PRESET_FIELDS(K58_WRITE)
#undef K58_WRITE
    return out;
}

FilmPreset fromJson(const json& in, FilmPreset*) {
    if (!in.is_object()) throw jsonread::JsonDecodeError("expected an object");
    FilmPreset p;
#define K58_READ(type, name, fallback)                                                            \
    if (const json* v = jsonread::optionalMember(in, #name)) {                                    \
        try {                                                                                     \
            readField(*v, p.name);                                                                \
        } catch (const jsonread::JsonDecodeError& e) {                                            \
            throw jsonread::JsonDecodeError(std::string("\"") + #name + "\": " + e.what());       \
        }                                                                                         \
    }
    K58_FILM_PRESET_FIELDS(K58_READ)
#undef K58_READ
    return p;
}

void FilmPreset::apply(EditSettings& settings) const {
#define K58_APPLY(type, name, fallback)                                                \
    static_assert(std::is_same_v<decltype(settings.name), type>, #name " differs in type"); \
    settings.name = name;
    K58_FILM_PRESET_FIELDS(K58_APPLY)
#undef K58_APPLY
}

FilmPreset FilmPreset::of(const EditSettings& settings) {
    FilmPreset p;
#define K58_COPY(type, name, fallback) p.name = settings.name;
    K58_FILM_PRESET_FIELDS(K58_COPY)
#undef K58_COPY
    return p;
}

}  // namespace k58
