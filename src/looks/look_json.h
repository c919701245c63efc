#pragma once
// Readers shared by the forgiving JSON of layered looks: each key is read on its own and
// falls back to its default when it is missing, null or of the wrong form.
#include <exception>
#include <new>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58::looks {

// The member as a number, or none when missing, null or not a number.
inline std::optional<double> numberOr(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Reads the member with `read`; any decoding failure (or a missing or null key) gives none.
template <class F>
auto tryRead(const nlohmann::json& object, const char* key, F&& read) -> std::optional<decltype(read(object))> {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    try {
        return read(*it);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;  // a decoding error of any reader: the key falls back
    }
}

inline void requireObject(const nlohmann::json& value) {
    if (!value.is_object()) throw jsonread::JsonDecodeError("expected an object");
}

}  // namespace k58::looks
