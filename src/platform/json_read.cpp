/*
 * Turns parsed JSON values into plain C++ ones, throwing JsonDecodeError on any mismatch instead
 * of converting loosely. The member lookups hand out references into the caller's tree, which must
 * outlive them, and the compound readers are built on the scalar ones, so their elements are
 * checked just as strictly.
 */
#include "platform/json_read.h"

#include <cmath>
#include <limits>

namespace k58::jsonread {

const json& member(const json& object, const char* key) {
    if (!object.is_object()) throw JsonDecodeError("expected an object");
    auto it = object.find(key);
    if (it == object.end()) throw JsonDecodeError(std::string("missing \"") + key + "\"");
    return *it;
}

const json* optionalMember(const json& object, const char* key) {
    if (!object.is_object()) throw JsonDecodeError("expected an object");
    auto it = object.find(key);
    // Null counts as absent here, while member() returns it and leaves the refusal to the reader
    // of the type.
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

double number(const json& value) {
    if (!value.is_number()) throw JsonDecodeError("expected a number");
    return value.get<double>();
}

int integer(const json& value) {
    if (value.is_number_integer()) {
        // Unsigned values are compared unsigned: one above int64's range could turn negative if
        // read as int64_t and be reported wrongly or slip through.
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            if (u > std::uint64_t(std::numeric_limits<int>::max())) throw JsonDecodeError("number out of range");
            return int(u);
        }
        auto i = value.get<std::int64_t>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            throw JsonDecodeError("number out of range");
        return int(i);
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The range is checked before the cast, since converting a double outside int's range is
        // undefined. So 3.0 gives 3, while 3.5 and 1e10 throw.
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            throw JsonDecodeError("expected a whole number");
        return int(d);
    }
    throw JsonDecodeError("expected a whole number");
}

bool boolean(const json& value) {
    if (!value.is_boolean()) throw JsonDecodeError("expected true or false");
    return value.get<bool>();
}

std::string text(const json& value) {
    if (!value.is_string()) throw JsonDecodeError("expected text");
    return value.get<std::string>();
}

Uuid uuid(const json& value) {
    auto parsed = Uuid::parse(text(value));
    if (!parsed) throw JsonDecodeError("expected a UUID");
    return *parsed;
}

std::array<double, 2> point(const json& value) {
    if (!value.is_array() || value.size() != 2) throw JsonDecodeError("expected [x, y]");
    return {number(value[0]), number(value[1])};
}

std::vector<double> numbers(const json& value) {
    // The lambda picks the one-argument number(); the overloaded name alone could not be deduced
    // as list()'s reader.
    return list(value, [](const json& v) { return number(v); });
}

}  // namespace k58::jsonread
