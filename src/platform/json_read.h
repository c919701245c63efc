#pragma once
// Strict readers for the program's JSON records: every required key present and of the
// right kind, numbers read without silent narrowing. A failure throws JsonDecodeError
// naming the key, which callers catch to fall back as their record's rules say.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/uuid.h"

namespace k58::jsonread {

using nlohmann::json;

struct JsonDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The member `key` of an object; throws when the value is not an object or lacks the key.
const json& member(const json& object, const char* key);
// The member when present and not null, else none; throws when `object` is not an object.
const json* optionalMember(const json& object, const char* key);

double number(const json& value);          // any JSON number
int integer(const json& value);            // a whole number within int's range (3.0 counts)
bool boolean(const json& value);
std::string text(const json& value);
Uuid uuid(const json& value);              // UUID text
std::array<double, 2> point(const json& value);  // [x, y]
std::vector<double> numbers(const json& value);

template <class F>
auto list(const json& value, F&& readOne) -> std::vector<decltype(readOne(value))> {
    if (!value.is_array()) throw JsonDecodeError("expected a list");
    std::vector<decltype(readOne(value))> out;
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(readOne(item));
    return out;
}

// Convenience: number(member(object, key)) and so on.
inline double number(const json& object, const char* key) { return number(member(object, key)); }
inline int integer(const json& object, const char* key) { return integer(member(object, key)); }
inline bool boolean(const json& object, const char* key) { return boolean(member(object, key)); }
inline std::string text(const json& object, const char* key) { return text(member(object, key)); }

// An enumeration stored under its name: the index of `value` in `names`; throws for a
// name that matches no case.
template <class E, size_t N>
E enumFromName(const json& value, const std::array<const char*, N>& names) {
    if (!value.is_string()) throw JsonDecodeError("expected a name");
    const auto& s = value.get_ref<const std::string&>();
    for (size_t i = 0; i < N; ++i)
        if (s == names[i]) return E(i);
    throw JsonDecodeError("unknown name \"" + s + "\"");
}

}  // namespace k58::jsonread
